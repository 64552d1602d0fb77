import pytest


@pytest.fixture
def suite_dir(tmp_path, monkeypatch):
    """An empty suite directory named by TOLVARINE_SUITE_DIR, with the working directory moved beside it."""
    directory = tmp_path / "env_suites"
    directory.mkdir()
    work = tmp_path / "work"
    work.mkdir()
    monkeypatch.setenv("TOLVARINE_SUITE_DIR", str(directory))
    monkeypatch.chdir(work)
    return directory


@pytest.fixture
def write_suite_file():
    """Writes a suite specification file and returns its path as str."""

    def write(path, text):
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        return str(path)

    return write
