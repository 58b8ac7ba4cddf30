"""CloudWatch GetMetricStatistics over the EC2 metrics an instance reports.

Tests set an instance's `network_out` samples through the admin update; the
statistics of each period are computed from the samples that fall in it, so
a request's time range and period decide the answer as they would on AWS.
CPUUtilization has one sample a minute while the instance runs, from the
spans it ran (`runs`), as EC2's hypervisor samples it (five samples to a
basic five-minute datapoint): like every EC2 metric they outlive a stop and
a termination.

A distribution's `bytes_downloaded` and `requests` samples (set through the
admin update of a distribution) are AWS/CloudFront's BytesDownloaded and
Requests, which CloudWatch keeps in us-east-1 alone, under the dimensions
DistributionId and Region=Global.
"""

import datetime

from errors import ApiError
from ops import operation

MAX_DATAPOINTS = 1440
MINUTE = datetime.timedelta(minutes=1)
# Any steady load: only the count of samples matters here.
CPU_PERCENT = 1.5


def _network_out(instance, now):
    return [(datetime.datetime.fromisoformat(s['time']), s['bytes'])
            for s in instance.network_out]


def _cpu_utilization(instance, now):
    samples = []
    for run in instance.runs:
        time = datetime.datetime.fromisoformat(run['start'])
        end = datetime.datetime.fromisoformat(run['end']) if run['end'] else now
        while time < min(end, now):
            samples.append((time, CPU_PERCENT))
            time += MINUTE
    return samples


def _distribution_series(field, key):
    def samples(distribution, now):
        return [(datetime.datetime.fromisoformat(s['time']), s[key])
                for s in getattr(distribution, field)]
    return samples


_SERIES = {('AWS/EC2', 'NetworkOut'): (_network_out, 'Bytes'),
           ('AWS/EC2', 'CPUUtilization'): (_cpu_utilization, 'Percent')}
_CLOUDFRONT_SERIES = {
    ('AWS/CloudFront', 'BytesDownloaded'): (_distribution_series('bytes_downloaded', 'bytes'),
                                            'None'),
    ('AWS/CloudFront', 'Requests'): (_distribution_series('requests', 'count'), 'None'),
}
CLOUDFRONT_REGION = 'us-east-1'


def _samples(call, params):
    """[(time, value)] of the metric, and its unit; none for an unknown series."""
    name = (params['Namespace'], params['MetricName'])
    dimensions = {d['Name']: d['Value'] for d in params.get('Dimensions', [])}
    if name in _CLOUDFRONT_SERIES:
        samples, unit = _CLOUDFRONT_SERIES[name]
        if set(dimensions) != {'DistributionId', 'Region'} or dimensions['Region'] != 'Global' \
                or call.region.name != CLOUDFRONT_REGION:
            return [], None
        distribution = call.world.distributions.items.get(dimensions['DistributionId'])
        return (samples(distribution, call.now) if distribution else []), unit
    series = _SERIES.get(name)
    if series is None or set(dimensions) != {'InstanceId'}:
        return [], None
    samples, unit = series
    instance = call.region.instances.get(dimensions['InstanceId'])
    if instance is None:
        return [], unit
    return samples(instance, call.now), unit


def _statistics(values, wanted):
    computed = {'Sum': float(sum(values)), 'SampleCount': float(len(values)),
                'Average': sum(values) / len(values), 'Minimum': float(min(values)),
                'Maximum': float(max(values))}
    return {name: computed[name] for name in wanted}


def _check(params):
    start, end, period = params['StartTime'], params['EndTime'], params['Period']
    if period % 60 != 0:
        raise ApiError('InvalidParameterValue',
                       'The parameter Period must be a multiple of 60.')
    if start >= end:
        raise ApiError('InvalidParameterValue',
                       'The parameter StartTime must be less than the parameter EndTime.')
    if not params.get('Statistics') and not params.get('ExtendedStatistics'):
        raise ApiError('MissingParameter',
                       'Must specify either Statistics or ExtendedStatistics.')
    requested = -(-int((end - start).total_seconds()) // period)
    if requested > MAX_DATAPOINTS:
        raise ApiError('InvalidParameterCombination',
                       f'You have requested up to {requested:,} datapoints, which exceeds the '
                       f'limit of {MAX_DATAPOINTS:,}. You may reduce the datapoints requested '
                       'by increasing Period, or decreasing the time range.')


@operation('monitoring', 'GetMetricStatistics')
def get_metric_statistics(call, params):
    _check(params)
    start, end, period = params['StartTime'], params['EndTime'], params['Period']
    samples, unit = _samples(call, params)
    periods = {}
    for time, value in samples:
        if start <= time < end:
            index = int((time - start).total_seconds()) // period
            periods.setdefault(index, []).append(value)
    datapoints = []
    # CloudWatch gives the periods in no particular order; newest first
    # keeps a client from relying on one.
    for index in sorted(periods, reverse=True):
        point = {'Timestamp': start + datetime.timedelta(seconds=index * period),
                 **_statistics(periods[index], params.get('Statistics', []))}
        if unit:
            point['Unit'] = unit
        datapoints.append(point)
    return {'Label': params['MetricName'], 'Datapoints': datapoints}
