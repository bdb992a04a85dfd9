"""The README's Python lines, and the guide's reading of the bundled hourly
sample, run as a reader would type them, print what they say they print."""
import contextlib
import io
import os
import re

from conftest import need, repo_file


def readme():
    with open(repo_file("README.md"), encoding="utf-8") as f:
        return f.read()


def readme_python():
    blocks = re.findall(r"```python\n(.*?)```", readme(), re.S)
    assert len(blocks) == 1, "expected one python block in README.md"
    return blocks[0]


def test_readme_example_prints_what_it_says():
    source = readme_python()
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(source, "README.md", "exec"), {})
    lines = printed.getvalue().splitlines()
    # The comment on the zigzag line is what numpy prints for it.
    shown = re.search(r"print\(morvalen\.zigzag.*#\s*(.*)", source).group(1)
    assert lines[0] == shown
    # And the sentence after the block names the pivot lines.
    said = re.search(r"```python\n.*?```\s*\nprints `([^`]*)` and `([^`]*)`", readme(), re.S)
    assert lines[1:] == list(said.groups())


def test_the_guide_reads_the_hourly_sample_as_it_shows():
    """docs/python.md's pandas example, run from the top of the source tree
    on the bundled hourly sample, prints the frame the guide shows."""
    pd = need("pandas", "python3-pandas")
    with open(repo_file("docs", "python.md"), encoding="utf-8") as f:
        guide = f.read()
    found = re.findall(r"```python\n((?:(?!```).)*fx-hourly\.csv.*?)```\s*\nprints\s*\n\n```\n(.*?)```", guide, re.S)
    assert len(found) == 1, "expected one python block reading fx-hourly.csv, with what it prints"
    source, shown = found[0]
    printed = io.StringIO()
    here = os.getcwd()
    os.chdir(repo_file())
    try:
        with contextlib.redirect_stdout(printed):
            exec(compile(source, "docs/python.md", "exec"), {})
    finally:
        os.chdir(here)
        pd.reset_option("display.float_format")
    assert printed.getvalue() == shown
