#pragma once
// A back-end record is a flat struct of text fields named after the JSON keys
// it carries. Its keys are listed once, as an X-list macro; that list both
// declares the fields and builds the record's key table (JSON key -> field),
// over which readers and body builders loop.

#include <QLatin1StringView>
#include <QString>

#include <cstddef>

template <class Rec> struct RecordKey {
    const char* key;
    QString Rec::*field;
};

// Why a call fails when a record it reads from an answer (a list element, a
// payload object) is no JSON object: null, a number, a text or an array is
// no record of empty fields.
inline const char* const NotARecordText = "返回数据的记录不是JSON对象";

// Declares one text field of a record from its key list.
#define WS_RECORD_FIELD(name) QString name;

// The field of `key` in the table, or nullptr.
template <class Rec, std::size_t N>
QString Rec::*recordFieldOf(const RecordKey<Rec> (&keys)[N], QLatin1StringView key) {
    for (const auto& k : keys) {
        if (key == QLatin1StringView(k.key)) {
            return k.field;
        }
    }
    return nullptr;
}
