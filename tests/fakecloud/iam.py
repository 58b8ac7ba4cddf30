"""An identity policy evaluated as IAM evaluates one: an explicit Deny wins,
then any Allow whose Action, Resource and every Condition match, else the
implicit deny. Only the parts of the policy language the fake can evaluate
faithfully are accepted; anything else is refused when the policy is set."""

import re

_OPERATORS = {'StringEquals', 'StringNotEquals', 'StringLike', 'StringNotLike', 'ArnLike',
              'ArnEquals', 'Bool', 'Null'}
_QUALIFIERS = ('ForAllValues:', 'ForAnyValue:')
_STATEMENT_KEYS = {'Sid', 'Effect', 'Action', 'Resource', 'Condition'}


def check_policy(policy):
    """Raises ValueError for a policy the fake cannot evaluate."""
    if not isinstance(policy, dict) or set(policy) - {'Version', 'Statement', 'Id'}:
        raise ValueError('a policy is {Version, Statement}')
    if policy.get('Version') != '2012-10-17':
        raise ValueError('the policy Version must be 2012-10-17')
    for statement in _listed(policy.get('Statement')):
        if not isinstance(statement, dict) or set(statement) - _STATEMENT_KEYS:
            raise ValueError(f'unsupported statement {statement!r} (NotAction, NotResource and '
                             'Principal are not evaluated)')
        if statement.get('Effect') not in ('Allow', 'Deny'):
            raise ValueError('Effect is Allow or Deny')
        for key in ('Action', 'Resource'):
            if not _listed(statement.get(key)) or not all(
                    isinstance(v, str) for v in _listed(statement.get(key))):
                raise ValueError(f'{key} is a string or a list of strings')
        for operator, pairs in (statement.get('Condition') or {}).items():
            _split(operator)
            if not isinstance(pairs, dict):
                raise ValueError(f'{operator} takes {{key: value}}')


def allows(policy, action, resource, context):
    """Whether `policy` allows `action` ("ec2:RunInstances") on the ARN
    `resource`, given the request `context` ({condition key: str or list})."""
    matching = [s for s in _listed(policy['Statement'])
                if _applies(s, action, resource, context)]
    if any(s['Effect'] == 'Deny' for s in matching):
        return False
    return any(s['Effect'] == 'Allow' for s in matching)


def _applies(statement, action, resource, context):
    return (any(_glob(p, action, fold_case=True) for p in _listed(statement['Action']))
            and any(_glob(p, resource) for p in _listed(statement['Resource']))
            and all(_holds(operator, key, expected, context)
                    for operator, pairs in (statement.get('Condition') or {}).items()
                    for key, expected in pairs.items()))


def _holds(operator, key, expected, context):
    qualifier, base, if_exists = _split(operator)
    # Condition keys are case-insensitive; tag keys inside them are not.
    present = {k.lower(): v for k, v in context.items()}
    value = present.get(key.lower())
    expected = [str(e).lower() if isinstance(e, bool) else str(e) for e in _listed(expected)]
    if base == 'Null':
        return (value is None) == (expected == ['true'])
    if value is None:
        # ForAllValues holds over no values; every other test needs the key.
        return if_exists or qualifier == 'ForAllValues:'
    values = value if isinstance(value, list) else [value]
    if qualifier == 'ForAllValues:':
        return all(_compare(base, v, expected) for v in values)
    return any(_compare(base, v, expected) for v in values)


def _compare(base, value, expected):
    if base in ('StringEquals', 'ArnEquals'):
        return value in expected
    if base == 'StringNotEquals':
        return value not in expected
    if base in ('StringLike', 'ArnLike'):
        return any(_glob(e, value) for e in expected)
    if base == 'StringNotLike':
        return not any(_glob(e, value) for e in expected)
    if base == 'Bool':
        return str(value).lower() in expected
    raise ValueError(base)


def _split(operator):
    """(qualifier, operator, IfExists) of a condition operator."""
    qualifier = next((q for q in _QUALIFIERS if operator.startswith(q)), '')
    base = operator[len(qualifier):]
    if_exists = base.endswith('IfExists')
    if if_exists:
        base = base[:-len('IfExists')]
    if base not in _OPERATORS or (base == 'Null' and (qualifier or if_exists)):
        raise ValueError(f'unsupported condition operator {operator!r}')
    return qualifier, base, if_exists


def _glob(pattern, value, fold_case=False):
    regex = ''.join('.*' if c == '*' else '.' if c == '?' else re.escape(c) for c in pattern)
    return re.fullmatch(regex, value, re.IGNORECASE if fold_case else 0) is not None


def _listed(value):
    if value is None:
        return []
    return value if isinstance(value, list) else [value]
