# velkor-eval: its figures against rates counted by hand, the problems it names in
# a score file, and the plots it writes. ctest runs it with VELKOR_EVAL naming the
# tool of the build.
import importlib.machinery
import importlib.util
import os
import subprocess
import sys

import pytest

TOOL = os.environ.get("VELKOR_EVAL", os.path.join(os.path.dirname(__file__), "../../tools/velkor_eval.py"))
spec = importlib.util.spec_from_loader("velkor_eval", importlib.machinery.SourceFileLoader("velkor_eval", TOOL))
velkor_eval = importlib.util.module_from_spec(spec)
spec.loader.exec_module(velkor_eval)


# Rates by hand (FMR: impostors >= t; FNMR: genuine < t; t every score and above):
#  a) genuine 3 5 7 9, impostor 1 2 4 6 8. t1 = 5 (FNMR 1/4 <= FMR 2/5), t2 = 6
#     (FNMR 2/4 >= FMR 2/5); 1/4 + 2/5 <= 2/4 + 2/5, so [EERlow, EERhigh] =
#     [1/4, 2/5] and EER 0.325. FMR <= 1 % only from t = 9 (FNMR 3/4) on.
#  b) genuine 10 20 30 40 50, impostor 1997 x 0 and 25, 35, 45. FMR is 0.15 %
#     from t = 10 on (FNMR 0, so FMR100 0), 0.1 % from t = 30 (FNMR 2/5:
#     FMR1000), 0 from t = 50 (FNMR 4/5: ZeroFMR). t1 = 10, t2 = 20: [0, 0.15 %].
@pytest.mark.parametrize("genuine, impostor, expected", [
    ([3, 5, 7, 9], [1, 2, 4, 6, 8], dict(eer=0.325, eer_low=0.25, eer_high=0.4, fmr100=0.75, fmr1000=0.75,
                                         zerofmr=0.75)),
    ([10, 20, 30, 40, 50], [0] * 1997 + [25, 35, 45], dict(eer=0.00075, eer_low=0, eer_high=0.0015, fmr100=0,
                                                           fmr1000=0.4, zerofmr=0.8)),
    # Complete separation: every threshold between the two gives no error.
    ([5, 6], [1, 2, 3], dict(eer=0, eer_low=0, eer_high=0, fmr100=0, fmr1000=0, zerofmr=0)),
    # Equal scores throughout: at t = 4 both rates are 1 (FNMR 0 below it), so
    # t1 = 4 (0 <= 1), t2 = inf (1 >= 0); [0, 1] from t1.
    ([4, 4], [4, 4], dict(eer=0.5, eer_low=0, eer_high=1, fmr100=1, fmr1000=1, zerofmr=1)),
])
def test_figures_equal_the_hand_counted_rates(genuine, impostor, expected):
    f = velkor_eval.figures(genuine, impostor)
    for key, value in expected.items():
        assert f[key] == pytest.approx(value, abs=1e-12), key
    assert (f["genuine"], f["impostor"]) == (len(genuine), len(impostor))


def write(path, text):
    path.write_text(text)
    return str(path)


@pytest.fixture
def job(tmp_path):
    """A job's pair lists by hand: three fingers of two impressions."""
    root = tmp_path / "job"
    root.mkdir()
    write(root / "pairs-genuine.txt", "".join(f"Impression_2/fp_1/{n}.png Impression_1/fp_1/{n}.png\n" for n in (1, 2, 3)))
    write(root / "pairs-impostor.txt", "Impression_1/fp_1/2.png Impression_1/fp_1/1.png\n"
          "Impression_1/fp_1/3.png Impression_1/fp_1/1.png\nImpression_1/fp_1/3.png Impression_1/fp_1/2.png\n")
    return root


def run(*arguments):
    done = subprocess.run([sys.executable, TOOL, *map(str, arguments)], capture_output=True, text=True)
    assert done.stderr == ""
    return done.returncode, done.stdout


def test_a_complete_score_file_gives_its_figures_and_plots(job, tmp_path):
    # Genuine 30 40 50, impostor 10 35 20: at t = 35 FNMR = FMR = 1/3 (t1 = t2), so
    # EER 1/3; FMR <= 1 % from t = 40 on (FNMR 1/3). The second genuine line names
    # the job in front of its paths, the third gives the pair's paths swapped.
    scores = write(tmp_path / "bozorth.txt", f"""# probe gallery score
Impression_2/fp_1/1.png Impression_1/fp_1/1.png 30
{job}/Impression_2/fp_1/2.png {job}/Impression_1/fp_1/2.png 40
Impression_1/fp_1/3.png Impression_2/fp_1/3.png 50

Impression_1/fp_1/2.png Impression_1/fp_1/1.png 10
"Impression_1/fp_1/3.png" Impression_1/fp_1/1.png 35
Impression_1/fp_1/3.png Impression_1/fp_1/2.png 20
""")
    status, out = run(job, scores, "--out", tmp_path / "plots")
    assert status == 0, out
    assert "3 genuine and 3 impostor pairs" in out
    assert "bozorth: EER 33.33 % (33.33 .. 33.33 %), FMR100 33.33 %, FMR1000 33.33 %, ZeroFMR 33.33 %" in out
    assert "bozorth: genuine 3 pairs: lowest 30, quartiles 35/40/45, highest 50, mean 40" in out
    assert "bozorth: impostor 3 pairs: lowest 10, quartiles 15/20/27.5, highest 35, mean 21.67" in out
    for name in ("bozorth.det.png", "bozorth.det.svg", "bozorth.hist.png", "bozorth.hist.svg"):
        data = (tmp_path / "plots" / name).read_bytes()
        assert data.startswith(b"\x89PNG\r\n\x1a\n") if name.endswith("png") else b"<svg" in data[:400], name
    # The same scores give the same SVG, byte for byte.
    first = (tmp_path / "plots" / "bozorth.det.svg").read_bytes()
    assert run(job, scores, "--out", tmp_path / "plots")[0] == 0
    assert (tmp_path / "plots" / "bozorth.det.svg").read_bytes() == first

    # The same as distances, negated: the same figures, the scores as given.
    distances = write(tmp_path / "distances.txt", "".join(
        " ".join(line.split()[:2] + [str(-float(line.split()[2]))]) + "\n"
        for line in open(scores) if line.strip() and not line.startswith("#")))
    status, out = run(job, distances, "--distance")
    assert status == 0, out
    assert "distances: EER 33.33 % (33.33 .. 33.33 %)" in out
    assert "distances: genuine 3 pairs: lowest -50, quartiles -45/-40/-35, highest -30, mean -40" in out


def test_unknown_missing_duplicate_and_malformed_lines_are_named(job, tmp_path):
    scores = write(tmp_path / "partial.txt", """Impression_2/fp_1/1.png Impression_1/fp_1/1.png 30
Impression_2/fp_1/2.png Impression_1/fp_1/2.png 40
Impression_2/fp_1/2.png Impression_1/fp_1/2.png 41
Impression_2/fp_1/9.png Impression_1/fp_1/9.png 12
Impression_1/fp_1/2.png Impression_1/fp_1/1.png ten
Impression_1/fp_1/2.png Impression_1/fp_1/1.png 10
Impression_1/fp_1/3.png Impression_1/fp_1/1.png 35
""")
    status, out = run(job, scores)
    assert status == 1
    lines = out.splitlines()
    assert f"{scores}: duplicate: line 3: Impression_2/fp_1/2.png Impression_1/fp_1/2.png again (first on line 2)" in lines
    assert f"{scores}: unknown: line 4: Impression_2/fp_1/9.png Impression_1/fp_1/9.png is not a pair of the job's lists" in lines
    assert f"{scores}: malformed: line 5: not \"probe gallery score\": Impression_1/fp_1/2.png Impression_1/fp_1/1.png ten" in lines
    assert f"{scores}: missing: genuine pair Impression_2/fp_1/3.png Impression_1/fp_1/3.png has no score" in lines
    assert f"{scores}: missing: impostor pair Impression_1/fp_1/3.png Impression_1/fp_1/2.png has no score" in lines
    # The figures of the pairs scored (the duplicate's first line): genuine 30 40,
    # impostor 10 35.
    assert "partial: genuine 2 pairs: lowest 30, quartiles 32.5/35/37.5, highest 40, mean 35" in out
    assert (tmp_path / "partial.det.png").exists()


def test_many_problems_of_a_kind_end_in_a_count(job, tmp_path):
    scores = write(tmp_path / "noise.txt", "".join(f"a/{n}.png b/{n}.png 1\n" for n in range(25)))
    status, out = run(job, scores)
    assert status == 1
    assert sum(": unknown: line " in line for line in out.splitlines()) == 20
    assert f"{scores}: ... 5 more unknown lines (25 in all)" in out
    assert "has no score for any genuine pair" in out


def test_compare_puts_several_files_in_one_plot(job, tmp_path):
    lines = ["Impression_2/fp_1/1.png Impression_1/fp_1/1.png", "Impression_2/fp_1/2.png Impression_1/fp_1/2.png",
             "Impression_2/fp_1/3.png Impression_1/fp_1/3.png", "Impression_1/fp_1/2.png Impression_1/fp_1/1.png",
             "Impression_1/fp_1/3.png Impression_1/fp_1/1.png", "Impression_1/fp_1/3.png Impression_1/fp_1/2.png"]
    a = write(tmp_path / "a.txt", "".join(f"{p} {s}\n" for p, s in zip(lines, [9, 8, 7, 1, 2, 3])))
    b = write(tmp_path / "b.txt", "".join(f"{p} {s}\n" for p, s in zip(lines, [3, 8, 7, 1, 3, 2])))
    status, out = run("--compare", job, a, b, "--label", "good", "--label", "worse", "--out", tmp_path / "c")
    assert status == 0, out
    assert "good: EER 0.00 %" in out
    # worse: genuine 3 7 8, impostor 1 2 3: t1 = 3 (FNMR 0 <= FMR 1/3), t2 = 7
    # (FNMR 1/3 >= FMR 0); both sums 1/3, so [0, 1/3] from t1.
    assert "worse: EER 16.67 % (0.00 .. 33.33 %)" in out
    svg = (tmp_path / "c" / "compare.det.svg").read_text()
    assert "good (EER 0.00 %)" in svg and "worse (EER 16.67 %)" in svg


@pytest.mark.parametrize("arguments, message", [
    (["only-a-job"], "the following arguments are required: SCORES"),
    (["job", "a", "b"], "several score files need --compare"),
    (["--compare", "job", "a"], "--compare needs at least two score files"),
    (["--label", "x", "job", "a", "--compare", "b"], "--label given 1 times for 2 score files"),
])
def test_a_rejected_command_line_says_why_with_status_2(arguments, message):
    status, out = run(*arguments)
    assert status == 2 and f"velkor-eval: {message}" in out and out.startswith("usage: velkor-eval")


def test_a_job_without_pair_lists_is_named(tmp_path):
    (tmp_path / "plain").mkdir()
    status, out = run(tmp_path / "plain", tmp_path / "scores.txt")
    assert status == 1
    assert out == f"Error: {tmp_path / 'plain'} holds no pair lists (pairs-genuine.txt): make the job with -protocol fvc or all\n"


@pytest.mark.skipif(not os.environ.get("VELKOR_PROGRAM"), reason="needs the program (ctest names it)")
def test_a_job_made_with_protocol_and_its_slices(tmp_path):
    """The program's own lists: four fingers of three impressions give 12 genuine
    and 6 impostor pairs; two slices of the job give the same genuine pairs and the
    impostor pairs inside each slice."""
    program = os.environ["VELKOR_PROGRAM"]
    job = tmp_path / "job"
    common = ["-ni", "3", "-protocol", "fvc", "-seedmode", "index", "-seed", "3", "-itype", "png"]
    done = subprocess.run([program, "-num", "4", *common, "-outdir", str(job)], capture_output=True, text=True,
                          cwd=os.path.dirname(program))
    assert done.returncode == 0, done.stdout
    genuine, impostor = velkor_eval.read_job_pairs(str(job))
    assert (len(genuine), len(impostor)) == (12, 6)
    # Scores: genuine by their finger, impostors low, one impostor high.
    lines = [f"{p} {g} {50 + int(p.split('/')[-1][0])}" for p, g in genuine]
    lines += [f"{p} {g} {5}" for p, g in impostor[:-1]] + [f"{impostor[-1][0]} {impostor[-1][1]} 60"]
    scores = write(tmp_path / "scores.txt", "\n".join(lines) + "\n")
    status, out = run(job, scores)
    assert status == 0, out
    # Genuine 51 x3, 52 x3, 53 x3, 54 x3; impostor 5 x5 and 60: t1 = 51 (FNMR 0 <=
    # FMR 1/6), t2 = 52 (FNMR 1/4 >= 1/6); 1/6 <= 1/4 + 1/6, so [0, 1/6].
    assert "scores: EER 8.33 % (0.00 .. 16.67 %)" in out
    sliced = tmp_path / "sliced"
    for start in ("1", "3"):
        done = subprocess.run([program, "-start", start, "-num", "2", *common, "-outdir", str(sliced)],
                              capture_output=True, text=True, cwd=os.path.dirname(program))
        assert done.returncode == 0, done.stdout
    genuine_sliced, impostor_sliced = velkor_eval.read_job_pairs(str(sliced))
    assert genuine_sliced == genuine
    assert len(impostor_sliced) == 2
