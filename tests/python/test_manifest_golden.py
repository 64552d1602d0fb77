import hashlib

import pytest

import tolvarine

# SHA-256 of the manifests as written before manifest writing was sped up; any change to the bytes shows here.
GOLDEN = {
    (2025, 1, 2): "444444a70fdfd93ee0fbdb063f66d7df41b5e2fb9ce04ee33a5f60f46c855380",
    (2025, 2, 2): "9d3c67d7871eee7257f24199084da6b61a95cdc7ced4af81f0fd309b1798e0d5",
    (2025, 1, 10): "2fd9201ac2df593139942f8df840e82655c1fd1d1c872106aa74ce79da06eaa4",
    (2025, 2, 10): "05e1b3ef3d598b7389d05be3f16f06501381311fd24dbe6c574391be499cf32d",
}


@pytest.mark.parametrize(("year", "version", "dimension"), sorted(GOLDEN), ids=lambda value: str(value))
def test_shipped_manifests_keep_their_bytes(tmp_path, year, version, dimension):
    suite = tolvarine.suite_collection_benchmark_suite(year, version, dimension)
    suite.function(3)  # a cached member is written like one built for the manifest only
    path = tmp_path / "manifest.yaml"
    suite.export_manifest(str(path))
    assert hashlib.sha256(path.read_bytes()).hexdigest() == GOLDEN[(year, version, dimension)]
