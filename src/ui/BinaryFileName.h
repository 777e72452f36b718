#pragma once

#include "assembly/cBinaryRow.h"

#include <QString>

// The name a binary's file is most likely decoded to, read from its subject
// before any of it is fetched; empty when the subject names no file:
//   'holiday.jpg (1/5)'                          -> "holiday.jpg"
//   'pics [01/12] - beach.jpg'                   -> "beach.jpg"
//   '[1/5] - "trip.part01.rar" yEnc (01/73) 7 MB' -> "trip.part01.rar"
// The name the file really gets comes from inside the file.
QString GuessedFileName(const cBinaryRow& row);
QString GuessedFileName(const QString& subject);
