import hashlib

import pytest

import tolvarine

# SHA-256 of the manifests as yaml-cpp wrote them; any change to the bytes shows here. The members whose
# one-coordinate components no longer get a basic function that is constant there were written anew.
GOLDEN = {
    (2025, 1, 2): "18b0b6726c9ce494fdccd9d1d168b9d7e88440c227da52897ef081741d793019",
    (2025, 2, 2): "59c02e3b5feb42c09810c7405d5d69ee1a5897af31c4d17b3a481c2249fbc3d0",
    (2025, 1, 10): "bd4e58286dcc3954581e761e87bf3b295b4ff35a7784fca2895a1de3943712ab",
    (2025, 2, 10): "05e1b3ef3d598b7389d05be3f16f06501381311fd24dbe6c574391be499cf32d",
}


@pytest.mark.parametrize(("year", "version", "dimension"), sorted(GOLDEN), ids=lambda value: str(value))
def test_shipped_manifests_keep_their_bytes(tmp_path, year, version, dimension):
    suite = tolvarine.suite_collection_benchmark_suite(year, version, dimension)
    suite.function(3)  # a cached member is written like one built for the manifest only
    path = tmp_path / "manifest.yaml"
    suite.export_manifest(str(path))
    assert hashlib.sha256(path.read_bytes()).hexdigest() == GOLDEN[(year, version, dimension)]
