"""The Python package against the `ridgekit` command: the same features,
scores and figures; bad input raises, never crashes."""
import csv
import io
import os
import re
import struct
import threading
import time
import zlib

import numpy
import pytest

import ridgekit


def test_package_is_the_expected_one():
    expected = os.environ.get("RIDGEKIT_EXPECT_PACKAGE_UNDER")
    if expected:
        assert os.path.realpath(ridgekit.__file__).startswith(os.path.realpath(expected))
        assert os.path.isfile(ridgekit.default_model_path())


@pytest.mark.parametrize("extension", [".png", ".bmp"])
def test_images_round_trip(tmp_path, samples, extension):
    image = ridgekit.read_image(os.fsencode(samples[0]))
    assert image.dtype == numpy.uint8 and image.ndim == 2 and image.flags.c_contiguous
    target = tmp_path / ("copy" + extension)
    ridgekit.write_image(target, image)
    numpy.testing.assert_array_equal(ridgekit.read_image(str(target)), image)


def command_features(run, images, dpi=500):
    rows = list(csv.reader(io.StringIO(run("features", "--dpi", dpi, *images))))
    return numpy.array([[int(v) for v in row[1:]] for row in rows[1:]], dtype=numpy.int32)


@pytest.mark.parametrize("dpi", [500, 450])
def test_features_equal_the_command(run, samples, dpi):
    expected = command_features(run, samples, dpi)
    assert expected.shape == (3, ridgekit.FEATURE_COUNT)
    for i, path in enumerate(samples):
        from_array = ridgekit.features(ridgekit.read_image(path), dpi=dpi)
        assert from_array.dtype == numpy.int32
        numpy.testing.assert_array_equal(from_array, expected[i])
    mixed = [samples[0], ridgekit.read_image(samples[1]), samples[2]]
    for threads in (1, 2, 3):
        numpy.testing.assert_array_equal(ridgekit.features_batch(mixed, threads=threads, dpi=dpi), expected)


def write_reversed_palette_png(path, image):
    """The picture stored as palette indices 255 - grey under a palette that maps index i to grey 255 - i."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows, cols = image.shape
    indices = (255 - image.astype(numpy.int32)).astype(numpy.uint8)
    raw = b"".join(b"\x00" + indices[r].tobytes() for r in range(rows))
    palette = bytes(v for i in range(256) for v in (255 - i,) * 3)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", cols, rows, 8, 3, 0, 0, 0)) +
                  chunk(b"PLTE", palette) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def test_grey_palettes_are_applied_as_the_command_applies_them(tmp_path, run, samples):
    plain = samples[0]
    carried = str(tmp_path / "palette.png")
    write_reversed_palette_png(carried, ridgekit.read_image(plain))
    expected = command_features(run, [plain, carried])
    numpy.testing.assert_array_equal(expected[0], expected[1])
    numpy.testing.assert_array_equal(ridgekit.features_batch([plain, carried]), expected)
    scorer = ridgekit.Scorer()
    assert scorer.score(carried) == scorer.score(plain)
    assert list(scorer.score_batch([carried, plain])) == [scorer.score(plain)] * 2


def command_scores(run, images, *options):
    lines = run("score", *options, *images).splitlines()
    return [int(line.split("\t")[1]) for line in lines]


@pytest.mark.parametrize("model", ["mlp", "svm"])
def test_scores_equal_the_command(run, samples, model):
    scorer = ridgekit.Scorer()
    assert scorer.models == ["mlp", "svm"]
    expected = command_scores(run, samples, "--" + model)
    assert [scorer.score(p, model=model) for p in samples] == expected
    assert [scorer.score(ridgekit.read_image(p), model=model) for p in samples] == expected
    numpy.testing.assert_array_equal(scorer.score_batch(samples * 2, threads=2, model=model), expected * 2)


def test_scores_at_another_resolution_equal_the_command(run, samples):
    scorer = ridgekit.Scorer(ridgekit.simulated_model_path())
    expected = command_scores(run, samples, "--model", ridgekit.simulated_model_path(), "--dpi", 600)
    numpy.testing.assert_array_equal(scorer.score_batch(samples, dpi=600), expected)


def test_training_and_evaluation_give_the_commands_figures(run, synthetic_set, tmp_path):
    options = dict(folds=2, hidden=4, epochs=20, costs=[2], gammas=[1], threads=2)
    report = ridgekit.Scorer.train(synthetic_set, tmp_path / "py.rkm", **options)
    run("train", "--manifest", synthetic_set, "--out", tmp_path / "cmd.rkm", "--folds", 2, "--hidden", 4,
        "--epochs", 20, "--costs", 2, "--gammas", 1, "--threads", 1)
    # The same manifest and options give the same file whatever the thread count.
    assert (tmp_path / "py.rkm").read_bytes() == (tmp_path / "cmd.rkm").read_bytes()
    images = len(synthetic_set.read_text().splitlines()) - 1
    assert report["images"] == images and report["mlp"]["hidden"] == 4 and report["svm"]["cost"] == 2

    figures = ridgekit.Scorer(tmp_path / "py.rkm").evaluate(synthetic_set, threads=2)
    printed = run("eval", "--model", tmp_path / "cmd.rkm", "--manifest", synthetic_set)
    for name in ("MLP", "SVM"):
        block = printed.split(name + " at threshold")[1]
        f = figures[name]
        assert f["scores"].shape == (images,)
        for label, key in (("APCER worst", "apcer_worst"), ("BPCER", "bpcer"), ("ACE", "ace"), ("EER", "eer")):
            shown = re.search(r"\n  " + label + r" +([0-9.]+) %", block).group(1)
            assert f"{100 * f[key]:.2f}" == shown, (name, label)


def test_a_model_under_its_own_key(synthetic_set, tmp_path):
    key = bytes(range(48))
    model = tmp_path / "keyed.rkm"
    ridgekit.Scorer.train(synthetic_set, model, key=key, folds=2, hidden=4, epochs=5, costs=[2], gammas=[1])
    with pytest.raises(ridgekit.Error, match="keyed.rkm"):
        ridgekit.Scorer(model)  # the built-in pair does not read it
    key_file = tmp_path / "pair.key"
    key_file.write_text(key.hex())
    assert ridgekit.Scorer(model, key=key).models == ["mlp", "svm"]
    assert ridgekit.Scorer(model, key=key_file).limits == ridgekit.Scorer(model, key=key).limits
    with pytest.raises(ridgekit.Error):
        ridgekit.Scorer(key=bytes(48))  # the default model under a wrong pair
    with pytest.raises(ValueError, match="48 bytes"):
        ridgekit.Scorer(key=b"short")


BAD_IMAGES = [
    (numpy.zeros((400, 300), dtype=numpy.float32), TypeError, "dtype uint8"),
    (numpy.zeros((400, 300), dtype=numpy.int64), TypeError, "dtype uint8"),
    (numpy.zeros((4, 400, 300), dtype=numpy.uint8), ValueError, "2-D"),
    (numpy.zeros(300, dtype=numpy.uint8), ValueError, "2-D"),
    (numpy.zeros((400, 600), dtype=numpy.uint8)[:, ::2], ValueError, "C-contiguous"),
    (numpy.zeros((0, 300), dtype=numpy.uint8), ValueError, "within 1 and"),
    (numpy.zeros((1, 20000), dtype=numpy.uint8), ValueError, "within 1 and"),
    ([[1, 2], [3, 4]], TypeError, "numpy.uint8 array"),
    (12, TypeError, "numpy.uint8 array"),
]


@pytest.mark.parametrize("image,error,text", BAD_IMAGES)
def test_bad_arrays_raise(image, error, text):
    scorer = ridgekit.Scorer()
    for call in (lambda: ridgekit.features(image), lambda: ridgekit.features_batch([image]),
                 lambda: scorer.score(image), lambda: scorer.score_batch([image])):
        with pytest.raises(error, match=text):
            call()
    if not isinstance(image, int):
        with pytest.raises((TypeError, ValueError)):
            ridgekit.write_image("/nonexistent-folder/x.png", image)


def test_bad_files_and_arguments_raise(tmp_path, samples):
    missing = str(tmp_path / "missing.png")
    text = tmp_path / "text.png"
    text.write_text("not an image")
    scorer = ridgekit.Scorer()
    with pytest.raises(ridgekit.Error, match="missing.png"):
        ridgekit.read_image(missing)
    with pytest.raises(ridgekit.Error):
        ridgekit.read_image(text)
    with pytest.raises(ridgekit.Error, match="missing.png"):
        ridgekit.features_batch([samples[0], missing, text], threads=2)  # the first failure in list order
    with pytest.raises(ridgekit.Error, match="missing.png"):
        scorer.score(missing)
    with pytest.raises(ridgekit.Error, match="unsupported|extension|tiff"):
        ridgekit.write_image(tmp_path / "x.tiff", numpy.zeros((4, 4), dtype=numpy.uint8))
    with pytest.raises(ridgekit.Error):
        scorer.score(numpy.zeros((10, 10), dtype=numpy.uint8))  # far below the model's sizes
    with pytest.raises(ridgekit.Error, match="missing.rkm"):
        ridgekit.Scorer(tmp_path / "missing.rkm")
    with pytest.raises(ValueError, match="dpi"):
        ridgekit.features(samples[0], dpi=50)
    with pytest.raises(ValueError, match="threads"):
        ridgekit.features_batch(samples, threads=0)
    with pytest.raises(ValueError, match="model"):
        scorer.score(samples[0], model="forest")
    with pytest.raises(ValueError, match="train: "):
        ridgekit.Scorer.train(samples[0], tmp_path / "x.rkm", folds=1)
    # After every failure the library is still usable.
    assert ridgekit.features(samples[0]).shape == (ridgekit.FEATURE_COUNT,)


def test_work_releases_the_interpreter_lock(samples):
    images = [ridgekit.read_image(p) for p in samples] * 3
    worker = threading.Thread(target=ridgekit.features_batch, args=(images,), kwargs={"threads": 1})
    worker.start()
    time.sleep(0.01)
    loops = 0
    while worker.is_alive():
        loops += 1
    worker.join()
    assert loops > 1000


def test_simulated_readers_capture():
    with ridgekit.SimulatedReaders(2) as readers:
        found = ridgekit.list_readers()
        assert len(found) == 2 and all(r["identifier"].startswith("RKSIM") for r in found)
        with pytest.raises(ridgekit.Error, match="attached already"):
            ridgekit.SimulatedReaders(1)
        with pytest.raises(IndexError):
            readers.open(2)
        with readers.open(1) as reader:
            image = reader.capture(finger=4)
            assert image.shape == (reader.height, reader.width) == (400, 300)
            assert image.dtype == numpy.uint8 and image.std() > 10
            with pytest.raises(ValueError, match="material"):
                reader.capture(material="marble")
            replica = reader.capture(finger=4, material="gelatine")
            simulated = ridgekit.Scorer(ridgekit.simulated_model_path())
            assert simulated.score(image) >= ridgekit.SCORE_THRESHOLD > simulated.score(replica)
        assert readers.open(0).capture(finger=5).shape == (400, 300)  # a reader dropped while the set stays
    assert not any(r["identifier"].startswith("RKSIM") for r in ridgekit.list_readers())
