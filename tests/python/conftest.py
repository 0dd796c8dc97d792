# Shared fixtures of the Python module's tests. ctest runs them with PYTHONPATH at
# build/python, VELKOR_DATA at the build directory (the data the build made) and
# VELKOR_PROGRAM at the velkor program.
import os

import pytest

import velkor

# The settings of the command-line comparison:
#   velkor -seedmode index -seed 7 -ni 2 -noise '1 1' -scratch '1 3' -rot 10 -trans 5
# with every label (the labels are off by default, as on the command line).
LABELLED = dict(seed=7, impressions=2, noise=(1, 1), scratches=(1, 3), rotation=10, translation=5,
                minutiae=True, masks=True, fields=True, clean=True)


@pytest.fixture(scope="session")
def program():
    path = os.environ.get("VELKOR_PROGRAM")
    if not path:
        pytest.fail("VELKOR_PROGRAM names no program (ctest sets it)")
    return path


@pytest.fixture(scope="session")
def generator():
    return velkor.Generator(**LABELLED)
