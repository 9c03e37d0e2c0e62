#include "page_reports.h"

#include <algorithm>
#include <cstdlib>

namespace gamepage {

namespace {

const std::string kReportStart = "portal GET /testbed/seen?";

std::string Decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The fields of a report's query; the log may add " player=..." after it.
Report Parse(const std::string& query) {
    Report report;
    const std::string fields = query.substr(0, query.find(' '));
    std::size_t start = 0;
    while (start <= fields.size()) {
        std::size_t end = fields.find('&', start);
        if (end == std::string::npos)
            end = fields.size();
        const std::string pair = fields.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos)
            report.fields[pair.substr(0, equals)] = Decoded(pair.substr(equals + 1));
        start = end + 1;
    }
    return report;
}

} // namespace

std::string Report::operator[](const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

std::vector<Report> ReportsOf(const wintest::DemoSite& site) {
    std::vector<Report> reports;
    std::vector<std::string> loads; // in the order they first reported
    for (const std::string& line : site.Requests()) {
        if (line.compare(0, kReportStart.size(), kReportStart) != 0)
            continue;
        reports.push_back(Parse(line.substr(kReportStart.size())));
        const std::string load = reports.back()["load"];
        if (std::find(loads.begin(), loads.end(), load) == loads.end())
            loads.push_back(load);
    }
    // The page's requests may overtake each other on the way.
    const auto rank = [&](const Report& r) {
        return std::make_pair(std::find(loads.begin(), loads.end(), r["load"]) - loads.begin(),
                              std::atol(r["n"].c_str()));
    };
    std::stable_sort(reports.begin(), reports.end(),
                     [&](const Report& a, const Report& b) { return rank(a) < rank(b); });
    return reports;
}

std::vector<Report> Matching(const std::vector<Report>& reports, const std::string& what,
                             const std::string& name, const std::string& value) {
    std::vector<Report> found;
    for (const Report& report : reports) {
        if (report.Is(what) && (name.empty() || report[name] == value))
            found.push_back(report);
    }
    return found;
}

} // namespace gamepage
