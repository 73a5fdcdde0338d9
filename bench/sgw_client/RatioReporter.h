#pragma once
// Console output of the runs, keeping one counter of each benchmark (the
// median of its repetitions, or its single run) so that two benchmarks of
// the same run can be set against each other.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(std::string counter) : m_counter(std::move(counter)) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            auto it = run.counters.find(m_counter);
            if (run.error_occurred || !(single || median) || it == run.counters.end())
                continue;
            m_rates[run.run_name.str()] = it->second;
            shown.push_back(run);
        }
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }

    // The counter of the benchmark registered as name whose full name ends
    // with suffix (an argument or thread count); 0 when it did not run.
    double Rate(const std::string &name, const std::string &suffix) const
    {
        for (const auto &r : m_rates) {
            if (r.first.compare(0, name.size() + 1, name + "/") == 0 && r.first.size() >= suffix.size() &&
                r.first.compare(r.first.size() - suffix.size(), suffix.size(), suffix) == 0)
                return r.second;
        }
        return 0.0;
    }

private:
    std::string m_counter;
    std::map<std::string, double> m_rates;
};

// The command line with repeated, interleaved runs added (the ratios are of
// medians: a loopback exchange's speed drifts with whatever else the machine
// does meanwhile); any of these flags given on the command line takes over.
class RepeatedRunArgs
{
public:
    RepeatedRunArgs(int argc, char **argv, int repetitions)
        : m_reps("--benchmark_repetitions=" + std::to_string(repetitions))
    {
        m_args.assign(argv, argv + argc);
        if (!Has(argc, argv, "--benchmark_repetitions"))
            m_args.push_back(&m_reps[0]);
        if (!Has(argc, argv, "--benchmark_enable_random_interleaving"))
            m_args.push_back(&m_shuffle[0]);
        m_count = static_cast<int>(m_args.size());
        m_args.push_back(nullptr);
    }
    int *Count() { return &m_count; }
    char **Args() { return m_args.data(); }

private:
    static bool Has(int argc, char **argv, const char *flag)
    {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
                return true;
        return false;
    }

    std::string m_reps;
    std::string m_shuffle = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> m_args;
    int m_count = 0;
};
