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


def guide_examples():
    """docs/python.md's Python blocks that are followed by what they print,
    as (source, shown), indented ones (in a list) dedented."""
    with open(repo_file("docs", "python.md"), encoding="utf-8") as f:
        guide = f.read()
    found = re.findall(r"^( *)```python\n((?:(?!```).)*?)^\1```\s*\n\s*prints\s*\n\s*\n"
                       r"\1```\n(.*?)^\1```", guide, re.S | re.M)
    def dedent(text, indent):
        return "".join(line[len(indent):] if line.startswith(indent) else line
                       for line in text.splitlines(keepends=True))
    return [(dedent(source, indent), dedent(shown, indent)) for indent, source, shown in found]


def test_the_guide_prints_what_it_shows():
    """docs/python.md's examples that say what they print (the hourly
    sample read with pandas, the ATR amounts, the swing table, the per-bar
    view), run in order from the top of the source tree as a reader runs
    them in one session, print exactly that."""
    pd = need("pandas", "python3-pandas")
    examples = guide_examples()
    sources = "".join(source for source, _ in examples)
    for part in ("fx-hourly.csv", "amount=3 * atr", "morvalen.swings(", "morvalen.as_of("):
        assert part in sources, f"no example with {part} that shows what it prints"
    here = os.getcwd()
    os.chdir(repo_file())
    session = {}
    try:
        for source, shown in examples:
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed):
                exec(compile(source, "docs/python.md", "exec"), session)
            assert printed.getvalue() == shown, source
    finally:
        os.chdir(here)
        pd.reset_option("display.float_format")
