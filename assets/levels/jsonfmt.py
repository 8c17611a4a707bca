"""Readable JSON for scene and template files: objects one key a line, short lists and
small records on one line."""
import json


def _num(v):
    if isinstance(v, float):
        r = round(v, 4)
        return str(int(r)) if r == int(r) else repr(r)
    return json.dumps(v)


def _inline(v):
    if isinstance(v, (int, float)) and not isinstance(v, bool):
        return _num(v)
    if isinstance(v, list):
        return "[" + ", ".join(_inline(x) for x in v) + "]"
    if isinstance(v, dict):
        return "{" + ", ".join(json.dumps(k) + ": " + _inline(x) for k, x in v.items()) + "}"
    return json.dumps(v)


def dumps(v, indent=0, width=110):
    pad = " " * indent
    one = _inline(v)
    if len(one) + indent <= width or not isinstance(v, (list, dict)):
        return one
    inner = " " * (indent + 2)
    if isinstance(v, list):
        return "[\n" + ",\n".join(inner + dumps(x, indent + 2, width) for x in v) + "\n" + pad + "]"
    return ("{\n" + ",\n".join(inner + json.dumps(k) + ": " + dumps(x, indent + 2, width) for k, x in v.items())
            + "\n" + pad + "}")
