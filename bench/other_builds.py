"""The --against option of the Python benchmarks: their runs again with the
module of another build, named by a label, in the same interleaved order."""
import os


def add_against(parser, help):
    parser.add_argument("--against", action="append", default=[], metavar="LABEL=DIR", help=help)


def against_builds(parser, args):
    """(label, module folder) of every build to run: ("", None) for the one
    on PYTHONPATH, then (" @LABEL", DIR) for each --against LABEL=DIR."""
    found = [("", None)]
    for entry in args.against:
        label, sep, folder = entry.partition("=")
        if not sep or not label or not folder:
            parser.error(f"--against takes LABEL=DIR, not {entry!r}")
        found.append((f" @{label}", os.path.abspath(folder)))
    return found
