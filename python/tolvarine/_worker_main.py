"""Imported by the workers' fork server: the script that started the pool, loaded there once as the workers'
``__main__``, so that each worker forks with it loaded instead of running it again before its first job.

``multiprocessing`` means to do this when ``__main__`` is among the server's preloads, but the path never reaches
the server (it looks for a key that the preparation data does not have), so the pool passes it in the environment.
"""

import os
from multiprocessing import process, spawn

from ._worker_pool import MAIN_PATH_VARIABLE


def _load_main(path: str) -> None:
    # As the server's own preload does: a script that starts processes as it loads is refused, not run in a loop.
    process.current_process()._inheriting = True  # type: ignore[attr-defined]
    try:
        spawn.import_main_path(path)
    except (Exception, SystemExit):
        pass  # each worker then loads the script itself, and the first that fails reports why
    finally:
        del process.current_process()._inheriting  # type: ignore[attr-defined]


_path = os.environ.pop(MAIN_PATH_VARIABLE, None)
if _path:
    _load_main(_path)
