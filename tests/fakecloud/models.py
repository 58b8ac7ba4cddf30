"""The botocore service models that every request is checked against."""

import functools
import os

import botocore
import botocore.loaders
import botocore.model

API_VERSIONS = {
    'ec2': '2016-11-15',
    'ssm': '2014-11-06',
    'sts': '2011-06-15',
    'sso': '2019-06-10',
    'servicequotas': '2019-06-24',
    'pricing': '2017-10-15',
    'monitoring': '2010-08-01',
    'cloudfront': '2020-05-31',
}

# The fake names a service by its signing name; botocore's data directory
# by its own name where the two differ.
_MODEL_NAMES = {'servicequotas': 'service-quotas', 'monitoring': 'cloudwatch'}

# Only botocore's own data directory: a model in ~/.aws/models or
# AWS_DATA_PATH must not change what the fake accepts.
_DATA_DIR = os.path.join(os.path.dirname(botocore.__file__), 'data')


@functools.lru_cache(maxsize=None)
def service_model(name):
    loader = botocore.loaders.Loader(
        extra_search_paths=[_DATA_DIR], include_default_search_paths=False
    )
    data = loader.load_service_model(_MODEL_NAMES.get(name, name), 'service-2',
                                     API_VERSIONS[name])
    return botocore.model.ServiceModel(data, service_name=name)


def operation_model(service, operation):
    """The operation's model, or None when the service has no such operation."""
    model = service_model(service)
    if operation not in model.operation_names:
        return None
    return model.operation_model(operation)
