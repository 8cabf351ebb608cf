"""Where the tests find the command they compare with and the sample images.

RIDGEKIT_COMMAND names the `ridgekit` command (the build tree's, or an
installed one); RIDGEKIT_SOURCE_DIR the source tree holding docs/ and models/.
"""
import os
import shutil
import subprocess

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))


@pytest.fixture(scope="session")
def source_dir():
    return os.environ.get("RIDGEKIT_SOURCE_DIR", os.path.normpath(os.path.join(HERE, "..", "..")))


@pytest.fixture(scope="session")
def command():
    path = os.environ.get("RIDGEKIT_COMMAND") or shutil.which("ridgekit")
    if not path:
        pytest.skip("no ridgekit command to compare with (set RIDGEKIT_COMMAND)")
    return path


@pytest.fixture(scope="session")
def run(command):
    def run_command(*args):
        done = subprocess.run([command, *map(str, args)], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done.stdout
    return run_command


@pytest.fixture(scope="session")
def samples(source_dir):
    names = ["synthetic-live.png", "synthetic-glossy-replica.png", "synthetic-cast-replica.png"]
    return [os.path.join(source_dir, "docs", n) for n in names]


@pytest.fixture(scope="session")
def synthetic_set(run, tmp_path_factory):
    """A small labelled set made by `ridgekit synth`: its manifest."""
    folder = tmp_path_factory.mktemp("synth")
    run("synth", "--count", 6, "--seed", 3, "--class", "both", "--out", folder)
    return folder / "manifest.csv"
