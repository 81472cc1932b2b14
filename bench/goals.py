"""The goals with their measured ratios, and the causes that stand in the way of those missed.

Each goal and each cause is a small function of the results; the lists GOALS and CAUSES give
their order in the report. A goal returns its row, or nothing where the run did not measure it; a cause
returns its paragraph only while the measurements show it."""

from results import GOAL_SIZE, IP, MIB, mb, millions, ms

BIG = "64 MB"


def verdict(met):
    return "met" if met else "**missed**"


def growth_slopes(results, value_of):
    """Marginal cost per MiB from 1 MB to 16 MB and from 16 MB to 64 MB, and their ratio."""
    if not {"1 MB", "16 MB", BIG} <= set(results.sizes):
        return None
    points = [(results.size_bytes(s) / MIB, value_of(s)) for s in ("1 MB", "16 MB", BIG)]
    low = (points[1][1] - points[0][1]) / (points[1][0] - points[0][0])
    high = (points[2][1] - points[1][1]) / (points[2][0] - points[1][0])
    return low, high, (high / low if low > 0 else float("inf"))


# Goals: each returns [goal, measured, ratio, verdict] or None.

def wall_time_goal(host, baseline, bound, name="checker"):
    def goal(results):
        checker = results.median(GOAL_SIZE, host, name)
        base = results.median(GOAL_SIZE, host, baseline)
        if not checker or not base:
            return None
        timed = lambda name: (f"{ms(results.median(GOAL_SIZE, host, name))} ms (min "
                              f"{ms(results.minimum(GOAL_SIZE, host, name))})")
        fastest = (results.minimum(GOAL_SIZE, host, name) /
                   results.minimum(GOAL_SIZE, host, baseline))
        how = ("through the resolver thread" if host == results.resolver_host else
               "which libcurl answers itself")
        what = "" if host == IP else f", URL with `{host}`, {how}"
        cpu = results.cpu(GOAL_SIZE, host, name) / results.cpu(GOAL_SIZE, host, baseline)
        return [f"{name} ≤ {bound} × `{baseline}` (wall time{what})",
                f"{timed(name)} vs {timed(baseline)}",
                f"{checker / base:.2f} (fastest: {fastest:.2f}; CPU time: {cpu:.2f})",
                verdict(checker / base <= bound)]
    return goal


def steady_state_row(results):
    """Not a goal of its own: the run a scheduled check makes almost every time, which writes
    nothing, against the same bound."""
    row = wall_time_goal(IP, "curl", 1.1, "checker, steady state")(results)
    return row and [f"({row[0]}: nothing new, nothing written)", row[1], row[2], ""]


def resolver_wall_time_goal(results):
    if not results.resolver_host:
        return ["checker ≤ 1.1 × `curl` (wall time, URL with a name for the resolver thread)",
                "not measured: no name of 127.0.0.1 in /etc/hosts or the machine's name", "", ""]
    return wall_time_goal(results.resolver_host, "curl", 1.1)(results)


def memory_goal(results):
    checker = results.memory(GOAL_SIZE, "checker")
    curl = results.memory(GOAL_SIZE, "curl")
    if not checker or not curl:
        return None
    return ["checker's peak memory ≤ 1.05 × `curl`'s", f"{mb(checker)} MB vs {mb(curl)} MB",
            f"{checker / curl:.2f}", verdict(checker / curl <= 1.05)]


def cpu_per_mb_goal(results):
    slopes = {name: growth_slopes(results, lambda s, n=name: results.cpu(s, IP, n) * 1000)
              for name in ("checker", "curl | jq")}
    if None in slopes.values():
        return None
    checker, piped = slopes["checker"][1], slopes["curl | jq"][1]
    return [f"CPU time per MB at {BIG} (user + system, 16 → {BIG}) ≤ `curl | jq`'s",
            f"{checker:.1f} vs {piped:.1f} ms/MB", f"{checker / piped:.2f}",
            verdict(checker <= piped)]


def memory_linear_goal(results):
    slopes = growth_slopes(results, lambda s: results.memory(s, "checker"))
    if not slopes:
        return None
    return ["memory linear in the size (peak memory per MB from 16 to 64 MB over that from 1 to "
            "16 MB, 1.0 = linear)", f"{slopes[0]:.0f} and {slopes[1]:.0f} KiB/MB",
            f"{slopes[2]:.2f}", verdict(0.75 <= slopes[2] <= 1.33)]


def body_excess(results, name):
    """KiB the command's peak grows by from 2 KB to 64 MB beyond the jansson tree's own growth,
    and the body's growth in KiB."""
    grown = results.memory(BIG, name) - results.memory(GOAL_SIZE, name)
    tree = (results.memory(BIG, "jansson tree alone") -
            results.memory(GOAL_SIZE, "jansson tree alone"))
    body = (results.size_bytes(BIG) - results.size_bytes(GOAL_SIZE)) / 1024
    return grown - tree, body


def body_held_goal(results):
    if BIG not in results.sizes:
        return ["cost linear in the size; body never held whole", "not measured in quick mode",
                "", ""]
    excess, body = body_excess(results, "checker")
    return [f"the raw body never held whole (growth beyond the jansson tree's, as a share of the "
            f"body, at {BIG})", f"{mb(excess)} MB of {mb(body)} MB", f"{excess / body:.2f}",
            verdict(excess < 0.1 * body)]


def instructions_row(results):
    """The wall-time goals again in instructions, which a busy machine does not move."""
    counts = {name: results.instructions(GOAL_SIZE, name)
              for name in ("checker", "curl", "curl | jq")}
    if None in counts.values():
        return None
    return [f"(in instructions at {GOAL_SIZE}: checker / `curl`; checker / `curl | jq`)",
            f"{millions(counts['checker'])}, {millions(counts['curl'])}, "
            f"{millions(counts['curl | jq'])}",
            f"{counts['checker'] / counts['curl']:.2f}; "
            f"{counts['checker'] / counts['curl | jq']:.2f}", ""]


def notifier_goal(title, run, bound):
    def goal(results):
        if not results.notifier:
            return None
        entry = results.notifier["timing"][run]
        return [title, f"{ms(entry['median'])} ms (min {ms(entry['min'])})",
                f"{entry['median'] / bound:.2f} of the bound (fastest: {entry['min'] / bound:.2f})",
                verdict(entry["median"] < bound)]
    return goal


GOALS = [
    wall_time_goal(IP, "curl", 1.1),
    resolver_wall_time_goal,
    wall_time_goal("localhost", "curl", 1.1),
    steady_state_row,
    wall_time_goal(IP, "curl | jq", 0.6),
    memory_goal,
    cpu_per_mb_goal,
    memory_linear_goal,
    body_held_goal,
    instructions_row,
    notifier_goal("notifier NOGO < 5 ms", "notifier, NOGO (no version.json)", 0.005),
    notifier_goal("notifier GO to the notification request < 50 ms",
                  "notifier, GO start to Notify received", 0.05),
]


def goals_section(results):
    rows = [row for row in (goal(results) for goal in GOALS) if row]
    cells = lambda row: "| " + " | ".join(cell.replace("|", "\\|") for cell in row) + " |"
    return ["## Goals", "",
            "Ratios of medians from the same run (and of the fastest runs, which a busy machine "
            "disturbs least, and of the mean CPU times, user + system, which it disturbs less "
            f"than wall time); the {GOAL_SIZE} response with the IP-literal URL unless a row "
            "names another. Growth is judged on CPU time (user + system), which other work on the "
            "machine moves less than wall time. Wall times of 10 to 20 ms move by a millisecond "
            "or two between runs even on a quiet machine, so a ratio within a few hundredths of "
            "its bound can pass in one run and fail in the next.", "",
            "| goal | measured | ratio | |", "|---|---|---|---|",
            *[cells(row) for row in rows], ""]


# Causes: each returns its paragraph as a list of lines, or [] while the results do not show it.

def cause_sleep(results):
    checker = results.median(GOAL_SIZE, IP, "checker")
    waits = results.checker.get("waits", {}).get(f"checker via {IP}", {})
    slept = waits.get("clock_nanosleep", {}).get("seconds", 0.0)
    if not checker or slept <= 0.5 * checker:
        return []
    return [f"**The checker sleeps before it connects.** Of its {ms(checker)} ms at {GOAL_SIZE}, "
            f"{ms(slept)} ms are spent in `clock_nanosleep` (strace), in "
            f"{waits['clock_nanosleep']['calls']} call(s): a pass without sockets paused longer "
            "than `curl_multi_timeout` asked."]


def cause_memory(results):
    checker = results.memory(GOAL_SIZE, "checker")
    curl = results.memory(GOAL_SIZE, "curl")
    calls = results.checker.get("callgrind", {}).get(GOAL_SIZE, {})
    if not checker or not curl or checker <= 1.05 * curl or "checker" not in calls:
        return []
    loader = lambda name: calls[name]["by_object"].get("ld-linux-x86-64", 0)
    return [f"**The checker's start costs memory.** It peaks {mb(checker - curl)} MB above "
            f"`curl` with the same libcurl, OpenSSL and CA file{heap_note(results)}: "
            "file-backed pages of the libraries it loads and relocates. The dynamic loader "
            f"executes {millions(loader('checker'))} instructions in the checker against "
            f"{millions(loader('curl'))} in curl."]


def wall_time_misses(results):
    """[(goal, host, baseline, bound)] of each missed wall-time goal."""
    goals = [(host, "curl", 1.1) for host in results.hosts] + [(IP, "curl | jq", 0.6)]
    misses = []
    for host, baseline, bound in goals:
        row = wall_time_goal(host, baseline, bound)(results)
        if row and row[3] != "met":
            misses.append((row[0], host, baseline, bound))
    return misses


def missed_by_writing(results):
    """The missed wall-time goals that the same check without a write (steady state) meets."""
    return [(goal, host, baseline, bound) for goal, host, baseline, bound in
            wall_time_misses(results)
            if results.median(GOAL_SIZE, host, "checker, steady state") <=
            bound * results.median(GOAL_SIZE, host, baseline)]


def cause_busy_machine(results):
    """A wall-time goal missed that neither the work done nor the write explains."""
    written = {goal for goal, *_ in missed_by_writing(results)}
    missed = [goal for goal, *_ in wall_time_misses(results) if goal not in written]
    checker = results.instructions(GOAL_SIZE, "checker")
    curl = results.instructions(GOAL_SIZE, "curl")
    if not missed or not checker or not curl or checker > 1.1 * curl:
        return []
    loads = sorted({group["load"] for group in results.checker.get("timing", [])
                    if group["size"] == GOAL_SIZE})
    return [f"**Wall time on a busy machine.** Missed: {'; '.join(missed)}. In instructions the "
            f"checker executes {checker / curl:.2f} × curl's at {GOAL_SIZE} (table below), and no "
            "pass waits longer than libcurl asks (waiting table): the difference points to what "
            "else ran on the two cores meanwhile, the load average being "
            f"{' to '.join(str(load) for load in (loads[0], loads[-1]))} while these groups ran. "
            "Meeting the goal as measured would take a quiet machine rather than a change of the "
            "checker."]


def cause_tracing(results):
    trace = results.trace(BIG)
    if not trace:
        return []
    return [f"**Tracing holds the whole body.** At {BIG} the traced run peaks at "
            f"{mb(results.memory(BIG, 'checker, traced'))} MB against "
            f"{mb(results.memory(BIG, 'checker'))} MB untraced, and writes a trace.json of "
            f"{mb(trace['bytes'] / 1024)} MB with {trace['entries']} entries: every body chunk is "
            "recorded (\"EVENT_RESPONSE\" with the chunk's text), and every pull of the parser "
            "adds its own messages, each under a key with the local time. The cost stays linear "
            "in the size (see the growth table), but with tracing on the body is held whole, in "
            "the trace."]


def cause_fsync(results):
    waits = results.checker.get("waits", {}).get(f"checker via {IP}", {})
    synced = waits.get("fsync", {}).get("seconds", 0.0)
    if synced < 0.0001:
        return []
    lines = [f"**Storing version.json waits for the disk.** A run that stores a new version "
             f"spends {ms(synced)} ms in `fsync` (strace, {GOAL_SIZE}): the file is flushed before "
             "it replaces the old one, so that a crash never leaves half a file behind. A run "
             "that finds nothing new (steady state) does not write, and that is the run a "
             "scheduled check makes almost every time."]
    explained = missed_by_writing(results)
    if explained:
        median = lambda host, name: ms(results.median(GOAL_SIZE, host, name))
        lines += ["", "Storing the file is what misses " + "; ".join(
            f"{goal}: {median(host, 'checker')} ms against {median(host, baseline)} ms, while "
            f"the same check without a write (steady state) takes "
            f"{median(host, 'checker, steady state')} ms"
            for goal, host, baseline, _ in explained) +
            ". The run that writes starts from an empty data directory, so it pays for "
            "creating the update directory, the temporary file, its flush and the rename; on this "
            f"machine the flush alone took from {ms(min(flush_times(results)))} to "
            f"{ms(max(flush_times(results)))} ms in the runs under strace (waiting table). Meeting "
            "the goal for that run would take storing version.json without the flush, and so "
            "without the guarantee that a crash leaves the old or the new whole file; the "
            "checker keeps the flush. The check that a scheduled task makes almost every time "
            "finds nothing new and meets the goal."]
    return lines


def flush_times(results):
    return [entry["fsync"]["seconds"] for name, entry in results.checker.get("waits", {}).items()
            if name.startswith("checker via ") and "fsync" in entry] or [0.0]


def cause_parser_per_mb(results):
    goal = cpu_per_mb_goal(results)
    calls = results.checker.get("callgrind", {}).get("1 MB", {})
    if not goal or goal[3] == "met" or "checker" not in calls or "curl | jq" not in calls:
        return []
    per_mb = (results.size_bytes("1 MB") - results.size_bytes(GOAL_SIZE)) / MIB
    small = results.checker["callgrind"][GOAL_SIZE]
    added = lambda name, obj: ((calls[name]["by_object"].get(obj, 0) -
                                small[name]["by_object"].get(obj, 0)) / per_mb)
    total = lambda name: (calls[name]["total"] - small[name]["total"]) / per_mb
    if total("checker") <= total("curl | jq"):
        return [f"**CPU time per MB.** Each MB of response adds {millions(total('checker'))} "
                f"instructions to the checker against {millions(total('curl | jq'))} to `curl | "
                "jq`, yet more CPU time: jansson builds the tree from many small allocations "
                "(one per value and per key), whose memory traffic costs time that instruction "
                "counts do not show. Meeting the goal would take a parser that builds less than "
                "jansson's tree, which the checker's design, jansson's streamed load, rules out."]
    return [f"**Parsing costs more per MB than jq's.** Each MB of response adds "
            f"{millions(total('checker'))} instructions to the checker against "
            f"{millions(total('curl | jq'))} to `curl | jq`; of the checker's, "
            f"{millions(added('checker', 'libjansson'))} are jansson building the tree and "
            f"{millions(added('checker', 'libc'))} the C library (copies, allocation of the "
            "tree's nodes and strings), where jq parses into its own compact values "
            f"({millions(added('curl | jq', 'libjq'))} in libjq). Decryption is the same in "
            "both. Meeting this goal would take a parser that builds less than jansson's tree "
            "(the checker needs only a few fields of the first element), which its design, "
            "jansson's streamed load, rules out."]


def cause_one_thread(results):
    checker = results.median(BIG, IP, "checker")
    piped = results.median(BIG, IP, "curl | jq")
    if not checker or checker <= piped:
        return []
    one = lambda name: results.instructions("1 MB", name)
    compared = (f", although at 1 MB it executes {millions(one('checker'))} instructions "
                f"against {millions(one('curl | jq'))}" if one("checker") and one("curl | jq")
                else "")
    return [f"**Large responses: one thread against two.** At {BIG} the checker takes "
            f"{ms(checker)} ms against {ms(piped)} ms for `curl | jq`{compared}: in the pipeline "
            "curl decrypts and jq parses at the same time on two cores, while the checker "
            "decrypts and parses in turn on one thread, as its design wants. Its CPU time per MB "
            "is the comparison that this does not distort (see the goals)."]


def cause_notifier_loading(results):
    notifier = results.notifier
    run = "notifier, NOGO (no version.json)"
    if not notifier or notifier["timing"][run]["median"] < 0.005:
        return []
    counts = notifier["callgrind"][run]
    loader = counts["by_object"].get("ld-linux-x86-64", 0)
    return [f"**The notifier's NOGO run is mostly program loading.** Of its "
            f"{millions(counts['total'])} instructions, {millions(loader)} are in the dynamic "
            "loader (relocating GIO, GLib, GObject and their dependencies) before `main` runs; "
            f"the notifier's own code executes {counts['by_object'].get('notifier', 0) / 1000:.0f}"
            f" thousand. Its wall time, {ms(notifier['timing'][run]['median'])} ms median and "
            f"{ms(notifier['timing'][run]['min'])} ms at best, is mostly exec and loading on a "
            "busy machine."]


def cause_jq_start(results):
    piped = results.checker.get("callgrind", {}).get(GOAL_SIZE, {}).get("curl | jq")
    if not piped:
        return []
    return [f"**`curl | jq` is dominated by jq's start.** Of its {millions(piped['total'])} "
            f"instructions at {GOAL_SIZE}, {millions(piped['by_object'].get('libjq', 0))} are in "
            "libjq, most of them compiling jq's built-in definitions before the first byte is "
            "read."]


CAUSES = [cause_sleep, cause_busy_machine, cause_memory, cause_tracing, cause_fsync, cause_parser_per_mb,
          cause_one_thread, cause_notifier_loading, cause_jq_start]


def findings_section(results):
    paragraphs = [paragraph for paragraph in (cause(results) for cause in CAUSES) if paragraph]
    lines = ["## What stands in the way", ""]
    for paragraph in paragraphs or [["Nothing: every goal above is met."]]:
        lines += paragraph + [""]
    return lines


def heap_note(results):
    heap = results.checker.get("heap", {})
    if "checker" not in heap or "curl" not in heap:
        return ""
    return (f", while its heap peaks at {mb(heap['checker'])} MB against curl's "
            f"{mb(heap['curl'])} MB (valgrind massif)")
