// Question analyzer throughput on one core: committed transcript lines analysed per second.
// Usage: bench_question_analyzer [seconds]   (default 3)

#include "assist/QuestionAnalyzer.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>

namespace {

// Lines as the meeting side of an interview produces them: questions, run-ons, fillers, backchannels,
// tag questions, statements and the odd off-topic remark.
const QStringList transcriptLines = {
    "Remote: So, what is a closure in JavaScript?",
    "Remote: okay",
    "Remote: Can you hear me? What is a closure",
    "Remote: so tell me about your project what was the hardest part",
    "Remote: Write a function that reverses a string",
    "Remote: Walk me through the design of a URL shortener and how would you scale it to a billion requests",
    "Remote: Yeah, makes sense.",
    "Remote: I finished the task is it correct or should I redo it",
    "Remote: It is done, right?",
    "Remote: Is it done yet, right?",
    "Remote: How would you reverse a linked list in place, and what is the time complexity?",
    "Remote: We met last year where do you work now",
    "Remote: thanks, got it",
    "Remote: Let me see, what do you think about server components in Next.js",
    "Remote: The next question is, how does useEffect cleanup work when dependencies change?",
    "Remote: we shipped the new build yesterday and the team is happy with the numbers",
    "Remote: Tell me about a time you had a conflict with your manager and how you resolved it",
    "Remote: According to the latest study, 40 percent of users churn in the first month.",
    "Remote: Given an array of integers, return the indices of the two numbers that add up to a target.",
    "Remote: Um, so, like, what's the difference between a process and a thread? And when would you use each?",
    "Remote: Does that make sense?",
    "Remote: The bees and the honey in that documentary were amazing",
    "Remote: Explain closures",
    "Remote: What what is is a a closure?",
    "Remote: How do you handle state in a large React application, do you use Redux or context, and why",
    "Remote: I want you to walk me through the design of the payment ledger",
    "Remote: Could you explain how idempotency keys prevent double charges in the payments API?",
    "Remote: Sounds good, let's move on.",
    "Remote: Design a rate limiter for an API gateway. What data structures would you use? How would it work "
    "across several regions?",
    "Remote: And finally, do you have any questions for us?",
};

} // namespace

// Analyses the same 30 lines over and over on this thread until the time is used up, then prints
// the rates. No event loop runs; the analyzer is called directly.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 3.0;

    // Warm up the lazily built word sets, patterns and resources.
    qsizetype questions = 0;
    // One untimed pass, so that building those does not count as analysis. Its question count is
    // thrown away by the reset below, which keeps questions and lines covering the same passes.
    for (const QString &line : transcriptLines)
        questions += QuestionAnalyzer::analyze(line).size();

    using Clock = std::chrono::steady_clock;
    // A steady clock cannot jump when the system time is set, so neither the loop's end nor the
    // rate depends on such a change.
    const auto start = Clock::now();
    const auto budget = std::chrono::duration<double>(seconds);
    qint64 lines = 0;
    questions = 0;
    // The time is checked only between passes, so every line has the same weight in the result and
    // the clock is read once per 30 lines. The run may exceed the budget by up to one pass.
    while (Clock::now() - start < budget) {
        for (const QString &line : transcriptLines)
            questions += QuestionAnalyzer::analyze(line).size();
        // Counted after the whole pass, so `lines` is always a multiple of 30.
        lines += transcriptLines.size();
    }
    // Measured again after the last pass instead of using the budget, because the overrun also
    // belongs to the lines counted. For example, 300,000 lines in 3 s give 100,000 lines/s and 10
    // us per line.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("question analyzer: %lld lines in %.2f s = %.0f lines/s (%.1f us/line), %.2f questions/line\n",
                static_cast<long long>(lines), elapsed, double(lines) / elapsed, elapsed * 1e6 / double(lines),
                double(questions) / double(lines));
    return 0;
}
