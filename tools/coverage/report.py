#!/usr/bin/env python3
# report.py SUMMARY.json DEVELOPER_ONLY: the lines run per folder and per file
# of game/, port/ and src/ from gcovr's JSON summary, then the files of game/
# that the runs leave under half run, except the developer-only ones (each
# listed with its reason).
import json
import os
import sys

AREAS = ("game/", "port/", "src/")
FLOOR = 50.0


def percent(run, total):
    return 100.0 * run / total if total else 100.0


def developer_only(path):
    # "file: reason" per line; blank lines and lines starting with # skipped.
    listed = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, _, reason = line.partition(":")
            listed[name.strip()] = reason.strip()
    return listed


def main():
    if len(sys.argv) != 3:
        print("usage: report.py SUMMARY.json DEVELOPER_ONLY", file=sys.stderr)
        return 2
    with open(sys.argv[1]) as f:
        summary = json.load(f)
    exempt = developer_only(sys.argv[2])
    files = {}
    for entry in summary["files"]:
        name = entry["filename"]
        if name.startswith(AREAS) and entry["line_total"]:
            files[name] = (entry["line_covered"], entry["line_total"])
    if not files:
        print("coverage: no line of game/, port/ or src/ was measured", file=sys.stderr)
        return 1

    def total(names):
        run = sum(files[n][0] for n in names)
        all_ = sum(files[n][1] for n in names)
        return run, all_

    print("Lines run by the whole-game runs")
    for area in AREAS:
        names = sorted(n for n in files if n.startswith(area))
        run, all_ = total(names)
        print(f"{area:<24} {percent(run, all_):5.1f} %  {run:6d} / {all_:6d}")
    print()
    print("Per folder")
    folders = sorted({os.path.dirname(n) + "/" for n in files})
    for folder in folders:
        run, all_ = total([n for n in files if os.path.dirname(n) + "/" == folder])
        print(f"{folder:<24} {percent(run, all_):5.1f} %  {run:6d} / {all_:6d}")
    print()
    print("Per file")
    for name in sorted(files):
        run, all_ = files[name]
        print(f"{name:<44} {percent(run, all_):5.1f} %  {run:6d} / {all_:6d}")
    print()
    under = [n for n in sorted(files) if n.startswith("game/") and percent(*files[n]) < FLOOR]
    print(f"Files of game/ under {FLOOR:.0f} % (developer-only ones apart)")
    shown = 0
    for name in under:
        if name in exempt:
            continue
        run, all_ = files[name]
        print(f"{name:<44} {percent(run, all_):5.1f} %")
        shown += 1
    if not shown:
        print("(none)")
    print()
    print("Developer-only files (" + os.path.relpath(sys.argv[2]) + ")")
    for name in sorted(exempt):
        figure = f"{percent(*files[name]):5.1f} %" if name in files else "  not built"
        print(f"{name:<44} {figure}  {exempt[name]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
