#pragma once

#include "postprocess/UnpackResult.h"

// The unpack stage: one archive set into the job's folder. libarchive reads
// rar, 7z and zip, every volume of a set opened as one stream
// (archive_read_open_filenames, which seeks across volumes, as 7z's header
// at the end of the last volume needs). A first pass over the headers gives
// the total for progress and the free-space check and finds encryption:
// libarchive decrypts zip, but neither 7z nor rar, so a 7z set with a
// password goes to 7-Zip (TSevenZipProgram) and a rar set is reported.
//
// Each file is written under a temporary name beside its final one and
// renamed when whole, so a Stop, a full disk or a damaged volume leaves no
// half-written file; nothing the folder held before is ever deleted.
class TUnpack {
  public:
    explicit TUnpack(cUnpackInput input);
    cUnpackResult Run();

  private:
    cUnpackInput mInput;
};
