"""The cost estimate a launch shows: from the Price List at the fake cloud,
cached for a week, never failing a launch, and in the dry run from the
cache without any call."""
import datetime
import json
import os
import unittest

from launchcase import LaunchCase

DAY = datetime.timedelta(days=1)

# The default launch (c7g.large, 30 GiB of gp3) at the fake's prices.
DEFAULT_LAUNCH = {
    "ap-northeast-2": "cost: about $65.96/month (instance $59.57, disk $2.74, IPv4 $3.65) "
                      "+ $0.13 per GB out beyond 100 GB free",
    "us-east-1": "cost: about $58.98/month (instance $52.93, disk $2.40, IPv4 $3.65) "
                 "+ $0.09 per GB out beyond 100 GB free",
    "eu-west-1": "cost: about $62.79/month (instance $56.50, disk $2.64, IPv4 $3.65) "
                 "+ $0.09 per GB out beyond 100 GB free",
}


def cost_lines(output):
    return [line.strip() for line in output.splitlines() if line.strip().startswith("cost")]


class Estimate(LaunchCase):
    def cache_path(self, region="ap-northeast-2", instance_type="c7g.large"):
        return os.path.join(self.state_dir, "cache", f"prices-{region}-{instance_type}.json")

    def read_cache(self, **key):
        with open(self.cache_path(**key)) as f:
            return json.load(f)

    def age_cache(self, age, instance_per_hour):
        """Backdates the cache by `age` and changes its instance price, so
        that a line from the cache is told from one from the Price List."""
        cache = self.read_cache()
        fetched = datetime.datetime.now(datetime.timezone.utc) - age
        cache.update(fetched_at=fetched.strftime("%Y-%m-%dT%H:%M:%SZ"),
                     instance_per_hour=instance_per_hour)
        with open(self.cache_path(), "w") as f:
            json.dump(cache, f)

    def price_calls(self):
        return self.fake.calls(operation="GetProducts")

    def test_the_default_launch_in_three_regions(self):
        for region, line in DEFAULT_LAUNCH.items():
            with self.subTest(region=region):
                r = self.vorn("up", "--region", region)
                self.assertEqual(r.returncode, 0, r.stderr)
                lines = r.stdout.splitlines()
                image = next(i for i, text in enumerate(lines) if text.startswith("    image "))
                self.assertEqual(lines[image + 1], "    " + line)
        self.assertEqual({c["region"] for c in self.price_calls()}, {"us-east-1"})
        # The cache holds each region's prices as the Price List gave them.
        self.assertEqual(self.read_cache(region="us-east-1"), {
            "region": "us-east-1", "instance_type": "c7g.large",
            "fetched_at": self.read_cache(region="us-east-1")["fetched_at"],
            "instance_per_hour": "0.0725", "disk_per_gb_month": "0.08", "ipv4_per_hour": "0.005",
            "transfer_out_per_gb": "0.09"})
        self.assertEqual(os.stat(self.cache_path()).st_mode & 0o777, 0o600)
        self.assertEqual(os.stat(os.path.dirname(self.cache_path())).st_mode & 0o777, 0o700)
        # The cache is no record: list reads the three servers and warns of nothing.
        listed = self.vorn("list", "--all-regions")
        self.assertEqual((listed.returncode, listed.stderr), (0, ""))
        self.assertEqual(len(listed.stdout.splitlines()), 4, listed.stdout)

    def test_other_sizes_and_types(self):
        r, _ = self.up("--region", "eu-west-1", "--instance-type", "t4g.micro",
                       "--volume-size", "8")
        self.assertEqual(cost_lines(r.stdout), [
            "cost: about $11.07/month (instance $6.72, disk $0.70, IPv4 $3.65) + $0.09 per GB "
            "out beyond 100 GB free"])

    def test_cached_for_a_week_then_read_again(self):
        self.up()
        calls = len(self.price_calls())
        self.assertEqual(calls, 4)
        self.age_cache(6 * DAY, "0.5")
        r = self.vorn("up")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(cost_lines(r.stdout), [
            "cost: about $371.39/month (instance $365.00, disk $2.74, IPv4 $3.65) + $0.13 per GB "
            "out beyond 100 GB free"])
        self.assertEqual(len(self.price_calls()), calls)

        self.age_cache(8 * DAY, "0.5")
        r = self.vorn("up")
        self.assertEqual(cost_lines(r.stdout), [DEFAULT_LAUNCH["ap-northeast-2"]])
        self.assertEqual(len(self.price_calls()), 2 * calls)
        cache = self.read_cache()
        self.assertEqual(cache["instance_per_hour"], "0.0816")
        fetched = datetime.datetime.strptime(cache["fetched_at"], "%Y-%m-%dT%H:%M:%SZ")
        now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
        self.assertLess(abs(now - fetched), datetime.timedelta(minutes=5))

    def test_a_refused_price_leaves_the_launch_as_it_was(self):
        key, secret = self.fake.credentials()
        self.fake.configure(credentials=[{"access_key": key, "secret_key": secret,
                                          "deny": ["GetProducts"]}])
        r, record = self.up()
        self.assertEqual(cost_lines(r.stdout), [
            "cost: price unknown (the AWS Price List answered AccessDeniedException: User: "
            "arn:aws:iam::123456789012:user/fakecloud is not authorized to perform: "
            "pricing:GetProducts)"])
        self.assertEqual(r.stderr, "")
        self.assertEqual(record["public_ip"], self.address)
        self.assertFalse(os.path.exists(self.cache_path()))
        # Nothing else of the launch is held up, and only the first refusal is asked.
        self.assertEqual(len(self.price_calls()), 1)

    def test_a_price_list_out_of_order_is_no_failed_launch(self):
        self.fake.fault("GetProducts", service="pricing", code="InternalErrorException",
                        status=500, times=None)
        r, _ = self.up()
        [line] = cost_lines(r.stdout)
        self.assertTrue(line.startswith("cost: price unknown (the AWS Price List answered "
                                        "InternalErrorException"), line)

    def test_the_dry_run_reads_the_cache_and_asks_aws_nothing(self):
        dry = self.vorn("up", "--dry-run")
        self.assertEqual(cost_lines(dry.stdout), [
            "cost: price unknown (not cached yet: vorn up reads the prices from the "
            "AWS Price List)"])
        self.up()
        before = len(self.fake.calls(dry_runs=True))
        dry = self.vorn("up", "--dry-run")
        self.assertEqual(dry.returncode, 0, dry.stderr)
        self.assertEqual(cost_lines(dry.stdout), [
            DEFAULT_LAUNCH["ap-northeast-2"]])
        # However old: a rehearsal cannot ask for newer prices.
        self.age_cache(30 * DAY, "0.0816")
        dry = self.vorn("up", "--dry-run", "--volume-size", "100")
        self.assertEqual(cost_lines(dry.stdout), [
            "cost: about $72.34/month (instance $59.57, disk $9.12, IPv4 $3.65) + $0.13 "
            "per GB out beyond 100 GB free"])
        self.assertEqual(len(self.fake.calls(dry_runs=True)), before)

    def test_a_cdn_route_adds_cloudfronts_rate_asked_for_it_alone(self):
        plain = DEFAULT_LAUNCH["ap-northeast-2"]
        r = self.vorn("up")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("    " + plain, r.stdout.splitlines())
        self.assertEqual({c["params"]["ServiceCode"] for c in self.price_calls()},
                         {"AmazonEC2", "AmazonVPC", "AWSDataTransfer"})
        dry = self.vorn("up", "--dry-run", "--cdn")
        self.assertEqual(cost_lines(dry.stdout), [
            plain + " + CloudFront price unknown (not cached yet: vorn up reads the prices from "
                    "the AWS Price List)"])
        r = self.vorn("up", "--cdn")
        self.assertEqual(r.returncode, 0, r.stderr)
        with_cdn = plain + " + $0.085 per GB via CloudFront beyond 1 TB free"
        self.assertIn("    " + with_cdn, r.stdout.splitlines())
        with open(os.path.join(self.state_dir, "cache", "prices-cloudfront.json")) as f:
            cache = json.load(f)
        self.assertEqual((cache["cloudfront_out_per_gb"], cache["cloudfront_per_request"]),
                         ("0.085", "0.000001"))
        self.assertEqual(cost_lines(self.vorn("up", "--dry-run", "--cdn").stdout), [with_cdn])


if __name__ == "__main__":
    unittest.main()
