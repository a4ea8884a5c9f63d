#!/usr/bin/env python3
"""Checks the dynamic symbols a library exports against an allow-list kept in the tree.

Usage: check_exports.py ALLOW_LIST LIBRARY [--app APP_LIBRARY ...]

The allow-list has sections ([api], [test-only], [toolchain]); each other line is a pattern
over demangled names (shell wildcards: * and ?), '#' starts a comment. A pattern `X::*` also
covers `X` itself, so one line covers a class with its members, type info and vtable. A
symbol belongs to the section of the longest pattern that matches it, so a nested class
can sit in another section than its outer class.

Fails on any exported symbol no pattern covers, and on any symbol of the library an app
(built against the public headers alone) uses that is not in [api].
"""
import argparse
import fnmatch
import subprocess
import sys

SECTIONS = ("api", "test-only", "toolchain")
# Symbols the compiler derives from an entity: they belong to the entity's line.
DERIVED_PREFIXES = ("typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ", "construction vtable for ",
                    "non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to ", "guard variable for ")


def read_allow_list(path):
  patterns = []  # (pattern, section, line number)
  section = None
  with open(path, encoding="utf-8") as f:
    for number, raw in enumerate(f, 1):
      line = raw.split("#", 1)[0].strip()
      if not line:
        continue
      if line.startswith("[") and line.endswith("]"):
        section = line[1:-1]
        if section not in SECTIONS:
          sys.exit(f"{path}:{number}: unknown section [{section}] (known: {', '.join(SECTIONS)})")
        continue
      if section is None:
        sys.exit(f"{path}:{number}: pattern before the first section")
      patterns.append((line, section, number))
  return patterns


NM = "nm"


def symbols(library, *nm_args):
  out = subprocess.run([NM, "-D", "-C", *nm_args, library], check=True, capture_output=True, text=True).stdout
  names = set()
  for line in out.splitlines():
    # "address type name" for defined symbols, "type name" for undefined ones
    parts = line.split(None, 1 if "--undefined-only" in nm_args else 2)
    if len(parts) >= 2:
      names.add(parts[-1])
  return names


def entity(name):
  for prefix in DERIVED_PREFIXES:
    if name.startswith(prefix):
      return name[len(prefix):]
  return name


def without_return_type(name):
  """A function template's name is shown after its return type: the name from the last space
  outside brackets before the parameter list (the name itself when there is none)."""
  depth, start = 0, 0
  for i, c in enumerate(name):
    if c in "<(":
      if c == "(" and depth == 0 and not name.startswith("operator", max(0, i - 8)):
        break
      depth += 1
    elif c in ">)":
      depth -= 1
    elif c == " " and depth == 0:
      start = i + 1
  return name[start:]


def matches(pattern, name):
  for candidate in {name, without_return_type(name)}:
    if fnmatch.fnmatchcase(candidate, pattern) or (pattern.endswith("::*") and candidate == pattern[:-3]):
      return True
  return False


def classify(name, patterns):
  """Section and pattern of the longest pattern that covers `name`, or (None, None)."""
  target = entity(name)
  best = None
  for pattern, section, number in patterns:
    if matches(pattern, target) and (best is None or len(pattern) > len(best[0])):
      best = (pattern, section, number)
  return (best[1], best) if best else (None, None)


def main():
  parser = argparse.ArgumentParser(description="Checks a library's exports against an allow-list.")
  parser.add_argument("allow_list")
  parser.add_argument("library")
  parser.add_argument("--app", action="append", default=[], help="a library built against the public headers")
  parser.add_argument("--nm", default="nm", help="the nm program")
  args = parser.parse_args()
  global NM
  NM = args.nm
  allow_path, library, apps = args.allow_list, args.library, args.app
  patterns = read_allow_list(allow_path)

  exported = symbols(library, "--defined-only")
  unlisted = sorted(n for n in exported if classify(n, patterns)[0] is None)
  used = {p[0] for n in exported for p in [classify(n, patterns)[1]] if p}

  failures = []
  if unlisted:
    failures.append(f"{library} exports symbols that {allow_path} does not allow:\n  " + "\n  ".join(unlisted) +
                    "\nIf the export is meant (a new public API class), update the list: one line for the class in [api] "
                    "(YV_TEST_API symbols go to [test-only]). Otherwise give it no export macro.")
  for app in apps:
    leaked = sorted(n for n in symbols(app, "--undefined-only") & exported if classify(n, patterns)[0] != "api")
    if leaked:
      failures.append(f"{app}, built against the public headers, uses symbols outside [api]:\n  " +
                      "\n  ".join(leaked))
  for pattern, section, number in patterns:
    if pattern not in used:
      print(f"note: {allow_path}:{number}: [{section}] {pattern} covers no exported symbol")
  if failures:
    print("\n\n".join(failures))
    return 1
  print(f"{len(exported)} exported symbols of {library} allowed by {allow_path}")
  return 0


if __name__ == "__main__":
  sys.exit(main())
