/*
 * Turns the detail query's reply text into weighing lines by parsing it and reading the elements
 * of its list one by one.
 */
#include "flows/DetailLines.h"

#include "foundation/JsonUtil.h"

namespace flows {

QList<TOVBaseWeightDetail> DetailLines(const QString& reply) {
    QList<TOVBaseWeightDetail> lines;
    const JsonUtil::ParseResult parsed = JsonUtil::parse(reply);
    if (!parsed.ok) {
        // The caller cannot tell an unreadable reply from one without lines: both give an empty
        // list.
        return lines;
    }
    const JsonUtil::Json* list = JsonUtil::member(parsed.value, "data.list");
    if (list == nullptr || !list->is_array()) {
        return lines;
    }
    for (const JsonUtil::Json& item : *list) {
        TOVBaseWeightDetail line;
        if (UnitOrvane_BaseWeightDetail::OVReadWeightDetail(line, item)) {
            lines.append(line);
        }
    }
    return lines;
}

} // namespace flows
