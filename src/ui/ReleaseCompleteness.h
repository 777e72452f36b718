#pragma once

#include "assembly/cBinaryRow.h"
#include "assembly/cRelease.h"

#include <QIcon>
#include <QString>
#include <vector>

// How whole a release is, as the grouped list marks it.
enum class eReleaseCompleteness {
    AllComplete,    // every announced file listed, each with all its parts
    SomeIncomplete, // a listed file lacks parts (par2 may repair it)
    FilesMissing,   // fewer files seen than the counter announced
};

// Whether a listed file lacks parts: the assembly lists the files still
// missing a part as rows with their gaps, and the grouped list shows them
// inside their releases, since par2 may repair them.
bool IsIncompleteFile(const cBinaryRow& row);

// A missing file weighs more than an incomplete one: no repair brings back
// a file never posted without enough recovery blocks.
eReleaseCompleteness CompletenessOf(const cRelease& release,
                                    const std::vector<const cBinaryRow*>& rows);

// The small mark and the words the list shows for it.
QIcon CompletenessIcon(eReleaseCompleteness completeness);
QString CompletenessText(eReleaseCompleteness completeness, const cRelease& release);
