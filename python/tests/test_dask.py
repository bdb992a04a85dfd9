"""The example of docs/python.md: the pivots of every symbol in a folder of
CSV files, on a Dask cluster of worker processes, gathered into one frame
that equals the serial loop."""
import glob
import os
import sys

import numpy as np
import pytest

import morvalen
from conftest import need, random_series

pd = need("pandas", "python3-pandas")
distributed = need("distributed", "python3-dask python3-distributed")

# Debian's tornado warns of its own use of asyncio.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


def symbol_pivots(path, ticks, tick_value):
    bars = pd.read_csv(path, parse_dates=["date"])
    p = morvalen.pivots(bars["high"], bars["low"], ticks, tick_value)
    frame = pd.DataFrame(p._asdict())
    frame.insert(0, "date", bars["date"].to_numpy()[p.bar])
    frame.insert(0, "symbol", os.path.splitext(os.path.basename(path))[0])
    return frame


def test_dask_over_a_folder_of_symbols_equals_the_serial_loop(tmp_path):
    rng = np.random.default_rng(17)
    for i in range(12):
        highs, lows = random_series(rng, 3000, ("walk", "turns", "grid")[i % 3])
        pd.DataFrame({"date": pd.date_range("2020-01-01", periods=3000, freq="h"),
                      "high": highs, "low": lows}).to_csv(
            tmp_path / f"SYM{i:02d}.csv", index=False, float_format="%.9g")
    files = sorted(glob.glob(str(tmp_path / "*.csv")))

    serial = pd.concat([symbol_pivots(f, 2, 0.5) for f in files], ignore_index=True)

    # The workers cannot import this test module; ship its function whole.
    import cloudpickle
    cloudpickle.register_pickle_by_value(sys.modules[__name__])
    try:
        with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                      dashboard_address=None) as cluster, \
                distributed.Client(cluster) as client:
            futures = client.map(symbol_pivots, files, ticks=2, tick_value=0.5)
            parallel = pd.concat(client.gather(futures), ignore_index=True)
            workers = {w for w in client.run(os.getpid).values()}
    finally:
        cloudpickle.unregister_pickle_by_value(sys.modules[__name__])

    assert len(workers) == 3 and os.getpid() not in workers
    assert sorted(parallel["symbol"].unique()) == [f"SYM{i:02d}" for i in range(12)]
    pd.testing.assert_frame_equal(parallel, serial, check_exact=True)
    assert (parallel["kind"].abs() == 1).all() and len(parallel) > 12 * 10
