"""The admin endpoint under /__admin/: JSON in, JSON out, for tests to drive the fake."""

import dataclasses
import datetime
import json

import admin_seed
import cloudfront
import config
import instances


def handle(cloud, request):
    route = ROUTES.get((request.method, request.path.rstrip('/')))
    if route is None:
        return _json(404, {'error': f'no admin route {request.method} {request.path}'})
    try:
        body = dict(request.query_pairs) if request.method == 'GET' \
            else json.loads(request.body or b'{}')
        if not isinstance(body, dict):
            raise ValueError('the body must be a JSON object')
        if route in (_release, _reset):
            return _json(200, route(cloud, body))
        with cloud.lock:
            return _json(200, route(cloud, body))
    except (ValueError, KeyError, TypeError) as e:
        return _json(400, {'error': str(e)})


def _json(status, value):
    return status, {'Content-Type': 'application/json'}, \
        json.dumps(value, indent=1, default=_plain) + '\n'


def _plain(value):
    if isinstance(value, datetime.datetime):
        return value.isoformat()
    if dataclasses.is_dataclass(value):
        return dataclasses.asdict(value)
    raise TypeError(f'cannot write {type(value).__name__} as JSON')


def _region(cloud, body):
    name = body.pop('region', None) or cloud.settings['regions'][0]
    if name not in cloud.settings['regions']:
        raise ValueError(f'region {name!r} is not configured')
    return cloud.world.region(name)


def _health(cloud, body):
    return {'ok': True}


def _get_config(cloud, body):
    return cloud.settings


def _set_config(cloud, body):
    cloud.settings = config.merged(cloud.settings, body)
    return cloud.settings


def _state(cloud, body):
    now = cloud.clock.now()
    regions = {}
    for name in cloud.settings['regions']:
        region = cloud.world.region(name)
        for instance in region.instances.values():
            instances.advance(instance, now, region)
        regions[name] = {key: list(getattr(region, attr).values())
                         for key, attr in (('vpcs', 'vpcs'), ('subnets', 'subnets'),
                                           ('images', 'images'),
                                           ('ssm_parameters', 'parameters'),
                                           ('security_groups', 'security_groups'),
                                           ('key_pairs', 'key_pairs'),
                                           ('instances', 'instances'),
                                           ('volumes', 'volumes'),
                                           ('prefix_lists', 'prefix_lists'))}
        regions[name]['availability_zones'] = region.zones
    distributions = [{'id': d.id, 'arn': d.arn, 'domain_name': d.domain_name,
                      'status': d.status(now), 'etag': d.etag, 'tags': d.tags, 'config': d.config}
                     for d in cloud.world.distributions.items.values()]
    return {'now': now, 'regions': regions, 'distributions': distributions,
            'issued_credentials': cloud.credentials.issued()}


def _calls(cloud, body):
    return [entry for entry in cloud.calls.entries
            if all(str(entry.get(k)) == v for k, v in body.items())]


def _clear_calls(cloud, body):
    cloud.calls.entries.clear()
    return {'ok': True}


def _faults(cloud, body):
    return {'faults': cloud.faults.views(), 'hanging': cloud.hangs.waiting}


def _add_fault(cloud, body):
    return cloud.faults.add(body)


def _clear_faults(cloud, body):
    cloud.faults = type(cloud.faults)()
    return {'ok': True}


def _release(cloud, body):
    return {'released': cloud.hangs.release()}


def _reset(cloud, body):
    cloud.reset()
    return {'ok': True}


def _seed(cloud, body):
    if body.get('kind') == 'distribution':
        return cloudfront.seed(cloud.world.distributions, cloud.settings, cloud.clock.now(), body)
    region = _region(cloud, body)
    return admin_seed.seed(region, body.pop('kind', None), body, cloud.clock.now())


def _update(cloud, body):
    if body.get('kind') == 'distribution':
        return cloudfront.update(cloud.world.distributions, body.pop('id', None),
                                 {k: v for k, v in body.items() if k != 'kind'})
    region = _region(cloud, body)
    kind, ident = body.pop('kind', None), body.pop('id', None)
    return admin_seed.update(region, kind, ident, body, cloud.clock.now())


def _shutdown(cloud, body):
    """The instance powers itself off, as `poweroff` on it would."""
    region = _region(cloud, body)
    items, key = admin_seed.find(region, 'instance', body.get('id'))
    instance = items[key]
    instances.shut_down_from_inside(instance, cloud.clock.now(), cloud.settings['latencies'])
    instances.advance(instance, cloud.clock.now(), region)
    return instance


def _delete(cloud, body):
    region = _region(cloud, body)
    admin_seed.delete(region, body.get('kind'), body.get('id'))
    return {'ok': True}


ROUTES = {
    ('GET', '/__admin/health'): _health,
    ('GET', '/__admin/config'): _get_config,
    ('POST', '/__admin/config'): _set_config,
    ('GET', '/__admin/state'): _state,
    ('GET', '/__admin/calls'): _calls,
    ('POST', '/__admin/calls/clear'): _clear_calls,
    ('GET', '/__admin/faults'): _faults,
    ('POST', '/__admin/faults'): _add_fault,
    ('POST', '/__admin/faults/clear'): _clear_faults,
    ('POST', '/__admin/release'): _release,
    ('POST', '/__admin/reset'): _reset,
    ('POST', '/__admin/seed'): _seed,
    ('POST', '/__admin/update'): _update,
    ('POST', '/__admin/delete'): _delete,
    ('POST', '/__admin/shutdown'): _shutdown,
}
