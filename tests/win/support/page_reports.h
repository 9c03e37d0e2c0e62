// What the demo site's proving grounds saw, as the page reported it to the
// site (GET /testbed/seen?load=..&n=..&what=..&...), read back from the
// site's request log.
#pragma once

#include "demo_site.h"

#include <map>
#include <string>
#include <vector>

namespace gamepage {

struct Report {
    std::map<std::string, std::string> fields; // decoded

    // A field's value, or "" when the report has none.
    std::string operator[](const std::string& name) const;
    bool Is(const std::string& what) const { return (*this)["what"] == what; }
};

// Every report so far, a load's reports in the order the page made them.
std::vector<Report> ReportsOf(const wintest::DemoSite& site);

// The reports of kind `what` whose field `name` is `value`.
std::vector<Report> Matching(const std::vector<Report>& reports, const std::string& what,
                             const std::string& name = "", const std::string& value = "");

} // namespace gamepage
