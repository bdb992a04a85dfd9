"""The README's Python lines, run as a reader would type them, print what
the README says they print."""
import contextlib
import io
import re

from conftest import repo_file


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
