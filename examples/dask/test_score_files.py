"""The Dask example on a local cluster of two worker processes: the same
lines as `ridgekit score`, in list order, and a bad file reported alone."""
import os
import subprocess
import sys

import pytest

pytest.importorskip("dask.distributed")

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("RIDGEKIT_SOURCE_DIR", os.path.normpath(os.path.join(HERE, "..", "..")))


def test_scores_a_list_like_the_command(tmp_path):
    command = os.environ.get("RIDGEKIT_COMMAND")
    if not command:
        pytest.skip("set RIDGEKIT_COMMAND to compare with the command")
    names = ["synthetic-live.png", "synthetic-glossy-replica.png", "synthetic-cast-replica.png"]
    images = [os.path.join(SOURCE, "docs", n) for n in names] * 3
    listing = tmp_path / "list.txt"
    listing.write_text("\n".join(images + [str(tmp_path / "missing.png")]) + "\n")
    done = subprocess.run([sys.executable, os.path.join(HERE, "score_files.py"), str(listing), "--workers", "2",
                           "--chunk", "2"], capture_output=True, text=True, timeout=300)
    expected = subprocess.run([command, "score", *images], capture_output=True, text=True, check=True).stdout
    assert done.stdout == expected
    assert done.returncode == 1
    assert "missing.png\terror\t" in done.stderr and "1 of 10 images" in done.stderr
