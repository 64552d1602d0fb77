"""Prints the requirements of the package and of one of its extras, one per line, for pip install -r.

An extra may name others of this package ("tolvarine[plot,dask]"); those are expanded, not fetched.
Usage: python scripts/requirements.py pyproject.toml EXTRA
"""

import re
import sys
import tomllib


def requirements(extras: dict[str, list[str]], extra: str):
    for requirement in extras[extra]:
        if own := re.fullmatch(r"tolvarine\[(.*)\]", requirement):
            for name in own.group(1).split(","):
                yield from requirements(extras, name.strip())
        else:
            yield requirement


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as file:
        project = tomllib.load(file)["project"]
    print("\n".join(project["dependencies"] + list(requirements(project["optional-dependencies"], sys.argv[2]))))
