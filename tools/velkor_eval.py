#!/usr/bin/python3
"""velkor-eval: a matcher's scores on a Velkor job's comparison pairs, as error rates and plots.

    velkor-eval JOB SCORES                       one matcher
    velkor-eval --compare JOB SCORES SCORES ...  several matchers in one plot

JOB is a job written with -protocol fvc or -protocol all: its pair lists
(pairs-genuine.txt and pairs-impostor.txt beside the manifest, one "probe gallery"
pair of relative paths a line; the lists of a job's slices,
pairs-genuine-<first>-<last>.txt, are read together). SCORES holds one line
"probe gallery score" for every pair of the lists, in any order; paths may be
given relative to JOB or with JOB in front, either order of the two paths names
the same pair, a path may be written in double quotes, lines starting with # and
empty lines are passed over.

Scores are similarities (higher: more alike) unless --distance is given. At a
threshold t a comparison is a match when its score is at least t, so
    FMR(t)  = impostor scores >= t / impostor pairs    (false match rate)
    FNMR(t) = genuine scores < t / genuine pairs       (false non-match rate)
taken at every distinct score and above the highest (everything rejected). The
figures are those of the fingerprint verification competitions:
    EER      the equal error rate: t1 the highest threshold with FNMR <= FMR, t2
             the lowest with FNMR >= FMR; the interval [EERlow, EERhigh] is
             [FNMR(t1), FMR(t1)] when FNMR(t1) + FMR(t1) <= FNMR(t2) + FMR(t2),
             else [FMR(t2), FNMR(t2)], and EER its middle;
    FMR100   the lowest FNMR at any threshold with FMR <= 1 %;
    FMR1000  the lowest FNMR at any threshold with FMR <= 0.1 %;
    ZeroFMR  the lowest FNMR at any threshold with FMR = 0.
It prints these, the genuine and impostor counts and their scores' spreads
(lowest, quartiles, highest, mean), and writes a DET plot (FNMR against FMR, both
on logarithmic axes) and the two score histograms, each as PNG and SVG, into
--out (default: the directory of the first SCORES file) as <name>.det.png,
<name>.det.svg, <name>.hist.png, <name>.hist.svg, <name> being the SCORES file's
name without its extension (with --compare: "compare").

Every score line for a pair outside the lists (unknown), every second line for
one pair (duplicate: the first counts) and every pair without a line (missing)
is named, at most 20 of each kind and then their count; so is every line that
is not "probe gallery score". The figures are still computed from the pairs
that have a score, and the exit status is then 1. Exit status: 0 done, 2 a
rejected command line, 1 anything else.
"""

import argparse
import glob
import math
import os
import shlex
import sys

LISTED = 20  # problems of one kind named before their count


class Failure(Exception):
    """A problem that ends the run with exit status 1, in the message's words."""


# --- the job's pairs ---------------------------------------------------------------


def read_pair_list(path):
    """The pairs of one list file, as (probe, gallery) tuples in their order."""
    pairs = []
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            fields = line.split()
            if not fields:
                continue
            if len(fields) != 2:
                raise Failure(f"{path}, line {number}: not a pair of paths: {line.rstrip()}")
            pairs.append((fields[0], fields[1]))
    return pairs


def list_files(job, kind):
    """The job's list files of one kind (the whole job's, or its slices' in order)."""
    whole = os.path.join(job, f"pairs-{kind}.txt")
    if os.path.isfile(whole):
        return [whole]

    def first_number(path):
        name = os.path.basename(path)[len(f"pairs-{kind}-"):-len(".txt")]
        return int(name.split("-")[0]) if name.split("-")[0].isdigit() else 0

    return sorted(glob.glob(os.path.join(glob.escape(job), f"pairs-{kind}-*-*.txt")), key=first_number)


def read_job_pairs(job):
    """The job's genuine and impostor pairs: two lists of (probe, gallery)."""
    if not os.path.isdir(job):
        raise Failure(f"Error: {job} is not a directory")
    found = {}
    for kind in ("genuine", "impostor"):
        files = list_files(job, kind)
        if not files:
            raise Failure(f"Error: {job} holds no pair lists (pairs-{kind}.txt): make the job with -protocol fvc or all")
        found[kind] = [pair for path in files for pair in read_pair_list(path)]
    return found["genuine"], found["impostor"]


# --- the score file ----------------------------------------------------------------


class Problems:
    """Problems of the score file, by kind, each kind named up to LISTED times."""

    def __init__(self):
        self.kinds = {}

    def add(self, kind, text):
        self.kinds.setdefault(kind, []).append(text)

    def __bool__(self):
        return any(self.kinds.values())

    def report(self, source):
        lines = []
        for kind, texts in self.kinds.items():
            for text in texts[:LISTED]:
                lines.append(f"{source}: {kind}: {text}")
            if len(texts) > LISTED:
                lines.append(f"{source}: ... {len(texts) - LISTED} more {kind} lines ({len(texts)} in all)")
        return lines


def job_relative(path, job_forms):
    """path without the job's directory in front of it (given as any of job_forms)."""
    for form in job_forms:
        if path.startswith(form):
            return path[len(form):]
    return path


def read_scores(path, genuine, impostor, job):
    """The scores of the job's pairs in a score file.

    Returns (genuine scores, impostor scores, problems): the scores as lists in the
    order of the pair lists, pairs without a score left out."""
    index = {}
    for kind, pairs in (("genuine", genuine), ("impostor", impostor)):
        for position, pair in enumerate(pairs):
            index[pair] = (kind, position)
    scored = {"genuine": [None] * len(genuine), "impostor": [None] * len(impostor)}
    first_line = {}
    problems = Problems()
    absolute = os.path.abspath(job).rstrip("/") + "/"
    job_forms = [absolute, os.path.normpath(job).rstrip("/") + "/", job.rstrip("/") + "/"]
    try:
        lines = open(path, encoding="utf-8")
    except OSError as error:
        raise Failure(f"Error: cannot read {path}: {error.strerror}")
    with lines:
        for number, line in enumerate(lines, 1):
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            try:
                fields = shlex.split(text)
            except ValueError:
                fields = []
            score = None
            if len(fields) == 3:
                try:
                    score = float(fields[2])
                except ValueError:
                    pass
            if score is None or not math.isfinite(score):
                problems.add("malformed", f"line {number}: not \"probe gallery score\": {text}")
                continue
            probe, gallery = (job_relative(p, job_forms) for p in fields[:2])
            key = (probe, gallery) if (probe, gallery) in index else (gallery, probe)
            if key not in index:
                problems.add("unknown", f"line {number}: {probe} {gallery} is not a pair of the job's lists")
                continue
            if key in first_line:
                problems.add("duplicate", f"line {number}: {key[0]} {key[1]} again (first on line {first_line[key]})")
                continue
            first_line[key] = number
            kind, position = index[key]
            scored[kind][position] = score
    for kind, pairs in (("genuine", genuine), ("impostor", impostor)):
        for pair, score in zip(pairs, scored[kind]):
            if score is None:
                problems.add("missing", f"{kind} pair {pair[0]} {pair[1]} has no score")
    return ([s for s in scored["genuine"] if s is not None], [s for s in scored["impostor"] if s is not None],
            problems)


# --- the figures -------------------------------------------------------------------


def error_rates(genuine, impostor):
    """The thresholds (every distinct score and +inf) and FMR, FNMR at each."""
    import numpy as np

    g = np.sort(np.asarray(genuine, dtype=float))
    i = np.sort(np.asarray(impostor, dtype=float))
    thresholds = np.append(np.unique(np.concatenate([g, i])), np.inf)
    fnmr = np.searchsorted(g, thresholds, side="left") / len(g)
    fmr = (len(i) - np.searchsorted(i, thresholds, side="left")) / len(i)
    return thresholds, fmr, fnmr


def equal_error_rate(genuine, impostor):
    """(EER, EERlow, EERhigh) as the competitions define them (see the module's text)."""
    _, fmr, fnmr = error_rates(genuine, impostor)
    t1 = max(k for k in range(len(fmr)) if fnmr[k] <= fmr[k])
    t2 = min(k for k in range(len(fmr)) if fnmr[k] >= fmr[k])
    if fnmr[t1] + fmr[t1] <= fnmr[t2] + fmr[t2]:
        low, high = fnmr[t1], fmr[t1]
    else:
        low, high = fmr[t2], fnmr[t2]
    return (low + high) / 2, float(low), float(high)


def lowest_fnmr(genuine, impostor, fmr_limit):
    """The lowest FNMR at a threshold whose FMR is at most fmr_limit."""
    _, fmr, fnmr = error_rates(genuine, impostor)
    return float(min(fnmr[fmr <= fmr_limit]))


def spread(scores):
    """Lowest, quartiles, highest and mean of a list of scores."""
    import numpy as np

    values = np.asarray(scores, dtype=float)
    q1, median, q3 = np.percentile(values, [25, 50, 75])
    return dict(lowest=values.min(), q1=q1, median=median, q3=q3, highest=values.max(), mean=values.mean())


def figures(genuine, impostor):
    """Every printed figure of one score file (rates as fractions)."""
    eer, low, high = equal_error_rate(genuine, impostor)
    return dict(eer=eer, eer_low=low, eer_high=high, fmr100=lowest_fnmr(genuine, impostor, 0.01),
                fmr1000=lowest_fnmr(genuine, impostor, 0.001), zerofmr=lowest_fnmr(genuine, impostor, 0.0),
                genuine=len(genuine), impostor=len(impostor), genuine_spread=spread(genuine),
                impostor_spread=spread(impostor))


def number(value):
    """A score as it reads best: whole scores without decimals."""
    return f"{value:.0f}" if float(value).is_integer() else f"{value:.4g}"


def figure_lines(name, f, sign):
    def spread_text(s):
        lowest, highest = (s["lowest"], s["highest"]) if sign > 0 else (-s["highest"], -s["lowest"])
        q = [s["q1"], s["median"], s["q3"]] if sign > 0 else [-s["q3"], -s["median"], -s["q1"]]
        return (f"lowest {number(lowest)}, quartiles {'/'.join(number(v) for v in q)}, highest {number(highest)}, "
                f"mean {sign * s['mean']:.4g}")

    return [
        f"{name}: EER {100 * f['eer']:.2f} % ({100 * f['eer_low']:.2f} .. {100 * f['eer_high']:.2f} %), "
        f"FMR100 {100 * f['fmr100']:.2f} %, FMR1000 {100 * f['fmr1000']:.2f} %, ZeroFMR {100 * f['zerofmr']:.2f} %",
        f"{name}: genuine {f['genuine']} pairs: {spread_text(f['genuine_spread'])}",
        f"{name}: impostor {f['impostor']} pairs: {spread_text(f['impostor_spread'])}",
    ]


# --- the plots ---------------------------------------------------------------------


def pyplot():
    try:
        import matplotlib
    except ImportError:
        raise Failure("Error: velkor-eval draws its plots with matplotlib: apt-get install python3-matplotlib")
    matplotlib.use("Agg")
    # The same scores give the same SVG files.
    matplotlib.rcParams["svg.hashsalt"] = "velkor-eval"
    import matplotlib.pyplot as plt

    return plt


def save(plt, fig, stem, written):
    for extension in ("png", "svg"):
        path = f"{stem}.{extension}"
        part = os.path.join(os.path.dirname(path) or ".", "." + os.path.basename(path) + ".part")
        try:
            fig.savefig(part, format=extension, dpi=100, metadata={"Date": None} if extension == "svg" else {})
            os.replace(part, path)
        except OSError as error:
            if os.path.exists(part):
                os.remove(part)
            raise Failure(f"Error: cannot write {path}: {error.strerror}")
        written.append(path)
    plt.close(fig)


def draw_det(plt, runs, stem, written):
    """FNMR against FMR on logarithmic axes, one curve a score file; rates of 0 lie
    on the axes' lower edge, which is one comparison's share."""
    fig, ax = plt.subplots(figsize=(6, 6))
    floor = 1.0
    for name, genuine, impostor, f in runs:
        _, fmr, fnmr = error_rates(genuine, impostor)
        floor = min(floor, 1 / len(genuine), 1 / len(impostor))
        ax.step(fmr, fnmr, where="post", label=f"{name} (EER {100 * f['eer']:.2f} %)")
        ax.plot([f["eer"]], [f["eer"]], "o", color=ax.lines[-1].get_color(), markersize=4)
    edge = floor / 2
    for line in ax.lines:
        x, y = line.get_xdata(), line.get_ydata()
        line.set_data([max(v, edge) for v in x], [max(v, edge) for v in y])
    ax.plot([edge, 1], [edge, 1], color="0.7", linewidth=0.8, linestyle=":")
    for limit, name in ((0.01, "FMR100"), (0.001, "FMR1000")):
        if limit > edge:
            ax.axvline(limit, color="0.8", linewidth=0.8)
            ax.text(limit * 1.1, edge * 1.3, name, color="0.5", fontsize="x-small")
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlim(edge, 1)
    ax.set_ylim(edge, 1)
    ax.set_xlabel("FMR (false match rate)")
    ax.set_ylabel("FNMR (false non-match rate)")
    ax.set_title("DET (rates of 0 on the lower edges)", fontsize="medium")
    ax.grid(True, which="major", color="0.9")
    ax.legend(loc="upper right", fontsize="small")
    fig.tight_layout()
    save(plt, fig, stem, written)


def draw_histograms(plt, runs, stem, written, sign):
    """The genuine and impostor scores of each file, on common bins."""
    import numpy as np

    fig, axes = plt.subplots(len(runs), 1, figsize=(7, 2.6 * len(runs) + 0.6), squeeze=False)
    for ax, (name, genuine, impostor, _) in zip(axes[:, 0], runs):
        g = sign * np.asarray(genuine, dtype=float)
        i = sign * np.asarray(impostor, dtype=float)
        both = np.concatenate([g, i])
        low, high = both.min(), both.max()
        whole = np.all(both == np.round(both)) and high - low <= 200
        bins = np.arange(low, high + 2) - 0.5 if whole else np.linspace(low, high if high > low else low + 1, 51)
        ax.hist(i, bins=bins, color="tab:red", alpha=0.6, density=True, label=f"impostor ({len(i)})")
        ax.hist(g, bins=bins, color="tab:blue", alpha=0.6, density=True, label=f"genuine ({len(g)})")
        ax.set_title(name, fontsize="medium")
        ax.set_ylabel("share of pairs")
        ax.legend(fontsize="small")
    axes[-1, 0].set_xlabel("score" if sign > 0 else "distance")
    fig.tight_layout()
    save(plt, fig, stem, written)


# --- the command line --------------------------------------------------------------


class Parser(argparse.ArgumentParser):
    """Usage and errors on standard output, a rejected command line with status 2."""

    def error(self, message):
        self.print_usage(sys.stdout)
        print(f"velkor-eval: {message}")
        sys.exit(2)


def parse(arguments):
    parser = Parser(prog="velkor-eval", description=__doc__.split("\n\n")[0].split(": ", 1)[1],
                    usage="velkor-eval [options] JOB SCORES\n       velkor-eval [options] --compare JOB SCORES SCORES ...",
                    epilog="The figures, the files' forms and the problems named are described in the "
                    "manual page velkor(1) and in README.md.")
    parser.add_argument("job", metavar="JOB", help="the job's directory, written with -protocol fvc or all")
    parser.add_argument("scores", metavar="SCORES", nargs="+", help="the score file(s): \"probe gallery score\" lines")
    parser.add_argument("--compare", action="store_true", help="several score files: their figures and one plot")
    parser.add_argument("--out", metavar="DIR", help="where the plots go (default: the first score file's directory)")
    parser.add_argument("--label", metavar="NAME", action="append",
                        help="the name of a score file in the plots (once per file; default: its name)")
    parser.add_argument("--distance", action="store_true", help="scores are distances: lower is more alike")
    options = parser.parse_intermixed_args(arguments)
    if len(options.scores) > 1 and not options.compare:
        parser.error("several score files need --compare")
    if options.compare and len(options.scores) < 2:
        parser.error("--compare needs at least two score files")
    if options.label and len(options.label) != len(options.scores):
        parser.error(f"--label given {len(options.label)} times for {len(options.scores)} score files")
    return options


def run(arguments):
    options = parse(arguments)
    sign = -1.0 if options.distance else 1.0
    genuine_pairs, impostor_pairs = read_job_pairs(options.job)
    print(f"velkor-eval: {options.job}: {len(genuine_pairs)} genuine and {len(impostor_pairs)} impostor pairs")
    names = options.label or [os.path.splitext(os.path.basename(p))[0] for p in options.scores]
    runs = []
    failed = False
    for name, path in zip(names, options.scores):
        genuine, impostor, problems = read_scores(path, genuine_pairs, impostor_pairs, options.job)
        for line in problems.report(path):
            print(line)
        failed = failed or bool(problems)
        if not genuine or not impostor:
            raise Failure(f"Error: {path} has no score for any {'genuine' if not genuine else 'impostor'} pair")
        genuine = [sign * s for s in genuine]
        impostor = [sign * s for s in impostor]
        f = figures(genuine, impostor)
        for line in figure_lines(name, f, sign):
            print(line)
        runs.append((name, genuine, impostor, f))
    out = options.out or os.path.dirname(os.path.abspath(options.scores[0]))
    try:
        os.makedirs(out, exist_ok=True)
    except OSError as error:
        raise Failure(f"Error: cannot make {out}: {error.strerror}")
    stem = os.path.join(out, "compare" if options.compare else os.path.splitext(os.path.basename(options.scores[0]))[0])
    plt = pyplot()
    written = []
    draw_det(plt, runs, stem + ".det", written)
    draw_histograms(plt, runs, stem + ".hist", written, sign)
    print(f"velkor-eval: wrote {', '.join(os.path.basename(p) for p in written)} in {out}")
    return 1 if failed else 0


def main():
    try:
        return run(sys.argv[1:])
    except Failure as failure:
        print(failure)
        return 1


if __name__ == "__main__":
    sys.exit(main())
