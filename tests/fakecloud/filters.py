"""EC2 Describe filters: names per resource kind, values with * and ? wildcards.

Values of one filter are alternatives; separate filters must all match.
"""

import re

from errors import ApiError


def _pattern(value):
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == '\\' and i + 1 < len(value):
            out.append(re.escape(value[i + 1]))
            i += 2
            continue
        out.append('.*' if c == '*' else '.' if c == '?' else re.escape(c))
        i += 1
    return re.compile(''.join(out) + r'\Z', re.DOTALL)


def _text(value):
    if isinstance(value, bool):
        return 'true' if value else 'false'
    return str(value)


def _candidates(item, name, table):
    """The item's texts for the filter name, or None for an unknown name."""
    tags = getattr(item, 'tags', {})
    if name.startswith('tag:'):
        key = name[4:]
        return [tags[key]] if key in tags else []
    if name == 'tag-key':
        return list(tags)
    if name == 'tag-value':
        return list(tags.values())
    getter = table.get(name)
    if getter is None:
        return None
    value = getter(item)
    if value is None:
        return []
    if isinstance(value, (list, tuple, set)):
        return [_text(v) for v in value]
    return [_text(value)]


def apply(filters, items, table):
    """The items that pass every filter; table maps filter names to getters."""
    compiled = []
    for f in filters or []:
        name = f.get('Name')
        if not name:
            raise ApiError('InvalidParameterValue', 'A filter must have a Name')
        if not name.startswith('tag:') and name not in ('tag-key', 'tag-value') \
                and name not in table:
            raise ApiError('InvalidParameterValue', f"The filter '{name}' is invalid")
        values = f.get('Values') or []
        if not values:
            raise ApiError('InvalidParameterValue',
                           f"The filter '{name}' must have at least one value")
        compiled.append((name, [_pattern(v) for v in values]))
    return [item for item in items
            if all(any(p.match(c) for p in patterns for c in _candidates(item, name, table))
                   for name, patterns in compiled)]
