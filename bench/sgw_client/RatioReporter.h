#pragma once
// Console output of the runs, keeping one counter of each run so that two
// benchmarks of the same run can be set against each other.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(std::string counter) : m_counter(std::move(counter)) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            auto it = run.counters.find(m_counter);
            if (run.run_type == Run::RT_Iteration && it != run.counters.end())
                m_rates[run.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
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
