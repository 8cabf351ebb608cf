"""ridgekit: fingerprint image scoring and simulated fingerprint readers.

Images are 2-D ``numpy.uint8`` arrays (rows x columns, one byte per pixel),
read from and written to 8-bit grey BMP and PNG files. Features are the 254
integer texture features the models score; a score runs from 0 to 1000, and
``SCORE_THRESHOLD`` (500) and above counts as a live finger.

Every library failure is raised as :class:`ridgekit.Error` carrying the
library's error text; arguments of the wrong type or shape raise
``TypeError`` or ``ValueError``. Work runs with the interpreter lock
released; batches spread their images over ``threads`` worker threads.

Quick start::

    import ridgekit
    image = ridgekit.read_image("finger.png")
    values = ridgekit.features(image)            # 254 int32 values
    scorer = ridgekit.Scorer()                   # the bundled default model
    print(scorer.score(image))                   # 0..1000
    with ridgekit.SimulatedReaders(1) as readers, readers.open(0) as reader:
        capture = reader.capture()               # a 400 x 300 array
"""

from __future__ import annotations

import os
from typing import Iterable, Optional, Union

import numpy

from . import _ridgekit
from ._ridgekit import Error

__all__ = [
    "Error",
    "FEATURE_COUNT",
    "SCORE_THRESHOLD",
    "MAX_IMAGE_SIDE",
    "read_image",
    "write_image",
    "features",
    "features_batch",
    "default_model_path",
    "simulated_model_path",
    "Scorer",
    "SimulatedReaders",
    "SimulatedReader",
    "list_readers",
]

FEATURE_COUNT: int = _ridgekit.FEATURE_COUNT
SCORE_THRESHOLD: int = _ridgekit.SCORE_THRESHOLD
MAX_IMAGE_SIDE: int = _ridgekit.MAX_IMAGE_SIDE

PathLike = Union[str, "os.PathLike[str]"]
ImageLike = Union[numpy.ndarray, PathLike]

# An installed package carries its model files in models/ beside this file;
# from a build tree the library's own search finds the source tree's copies.
_MODELS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "models")


def _model_path(name: str) -> str:
    if os.path.isdir(_MODELS):
        return os.path.join(_MODELS, name)
    if name == "default.rkm":
        return _ridgekit.library_default_model_path()
    return _ridgekit.library_model_path(name)


def default_model_path() -> str:
    """The bundled default model file (trained on real fingerprints)."""
    return _model_path("default.rkm")


def simulated_model_path() -> str:
    """The simulated reader's model file (trained on its synthetic prints)."""
    return _model_path(_ridgekit.simulated_model_name())


def read_image(path: PathLike) -> numpy.ndarray:
    """Reads an 8-bit grey BMP or PNG file into a rows x columns uint8 array."""
    return _ridgekit.read_image(path)


def write_image(path: PathLike, image: numpy.ndarray) -> None:
    """Writes a 2-D C-contiguous uint8 array as an 8-bit grey BMP or PNG file
    (by the name's extension); a failed write leaves any former file as it was."""
    _ridgekit.write_image(path, image)


def features(image: ImageLike, dpi: int = 500) -> numpy.ndarray:
    """The 254 int32 features of one image (an array or a file name),
    resampled from ``dpi`` to 500 dpi first unless ``dpi`` is 425 to 575
    (then taken as read): the row ``ridgekit features``
    prints for it."""
    return _ridgekit.features(image, dpi)


def features_batch(images: Iterable[ImageLike], threads: Optional[int] = None, dpi: int = 500) -> numpy.ndarray:
    """The features of many images (arrays or file names) as an N x 254 int32
    array, row i for image i, computed on ``threads`` worker threads (default:
    the cores, at most 8). The rows do not depend on the thread count. Raises
    :class:`Error` naming the first image (in list order) that fails."""
    return _ridgekit.features_batch(list(images), threads, dpi)


class Scorer(_ridgekit.Scorer):
    """A loaded model file: its MLP and/or SVM scorer and the image sizes it
    accepts.

    ``path`` defaults to the bundled default model; ``key`` is the key pair
    the file was written under: a key file (as ``--model-key`` reads) or 48
    bytes (32 of key, 16 of check value); None for the pair in use (the
    built-in one unless changed). Images are resampled from ``dpi`` to 500
    dpi (taken as read at 425 to 575 dpi) and fitted to the model's sizes, as
    ``ridgekit score`` does;
    ``model`` is ``"mlp"`` (the default) or ``"svm"``.
    """

    def __init__(self, path: Optional[PathLike] = None, key: Optional[Union[PathLike, bytes]] = None) -> None:
        super().__init__(default_model_path() if path is None else path, key)

    def score(self, image: ImageLike, dpi: int = 500, model: str = "mlp") -> int:
        """The score of one image (array or file name), 0..1000."""
        return super().score(image, dpi, model)

    def score_batch(self, images: Iterable[ImageLike], threads: Optional[int] = None, dpi: int = 500,
                    model: str = "mlp") -> numpy.ndarray:
        """The scores of many images as an int32 array, in input order, on
        ``threads`` worker threads; equal to scoring each one alone."""
        return super().score_batch(list(images), threads, dpi, model)

    def evaluate(self, manifest: PathLike, threads: Optional[int] = None, dpi: int = 500) -> dict:
        """Presentation-attack figures of every model in the file on the images
        of a manifest (as ``ridgekit eval``): per model ("MLP", "SVM") a dict
        with the scores, the counts, and the rates as fractions: "apcer" per
        material, "apcer_worst", "apcer_all", "bpcer", "ace",
        "bpcer_at_apcer_5", "bpcer_at_apcer_1", "eer", "eer_threshold" (the
        rates only when both classes are present)."""
        return super().evaluate(manifest, threads, dpi)

    @staticmethod
    def train(manifest: PathLike, out: PathLike, *, key: Optional[Union[PathLike, bytes]] = None,
              **options: object) -> dict:
        """Trains like ``ridgekit train`` and writes the model file ``out``
        (complete or not at all); returns the figures the command prints.

        ``options`` are the command's options with '_' for '-': mlp=True or
        svm=True (only that model), dpi, folds, hidden, epochs, seed, members,
        scaling, augment, augment_class, augment_seed, mirror=True, costs and gammas
        (lists), ignore_families (a list of family names), threads,
        samples=True. Load the result with Scorer(out).
        """
        return _ridgekit.train(manifest, out, dict(options), key)

    def __repr__(self) -> str:
        return f"Scorer({self.path!r}, models={self.models}, limits={self.limits})"


class SimulatedReader(_ridgekit.SimulatedReader):
    """A simulated reader opened through the library's public reader
    operations; a context manager that closes it."""

    def __enter__(self) -> "SimulatedReader":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def capture(self, finger: int = 1, impression: int = 1, material: str = "live", timeout_ms: int = 10000,
                quality: int = 50) -> numpy.ndarray:
        """Places a simulated finger (``finger`` and ``impression`` seeds;
        ``material`` "live" or a replica material such as "gelatine"), runs
        the capture loop until a frame reaches ``quality`` (0..100) within
        ``timeout_ms`` simulated milliseconds, lifts the finger and returns
        the height x width image."""
        return super().capture(finger, impression, material, timeout_ms, quality)


class SimulatedReaders(_ridgekit.SimulatedReaders):
    """Attaches ``count`` simulated readers (indices 0..count-1) until
    closed; a context manager. While attached, the library's clock is
    simulated and readers keep their settings in scratch folders. One set at
    a time per process."""

    def __enter__(self) -> "SimulatedReaders":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def open(self, index: int = 0) -> SimulatedReader:
        """Opens simulated reader ``index``."""
        return SimulatedReader(self, index)


def list_readers() -> list:
    """The readers the library finds (simulated ones while attached), as
    dicts with "position" and "identifier"."""
    return _ridgekit.list_readers()
