#pragma once

#include "postprocess/UnpackResult.h"

// 7-Zip (Debian's 7zz, package 7zip) unpacking a password-protected 7z set,
// which libarchive cannot decrypt. The password goes to the program's
// standard input, where 7zz asks for it, so it never shows on a command line
// (`ps`). The program runs in its own process group, so Stop ends it and
// anything it started; it extracts into a staging folder inside the job's
// folder, whose content is moved into place only when 7zz reports success,
// and which is removed otherwise, so a stopped or failed run leaves nothing
// half-written. Its "NN%" lines (-bsp1) are its progress.
class TSevenZipProgram {
  public:
    // `total`: the unpacked size, for progress; 0 when unknown.
    TSevenZipProgram(const cUnpackInput& input, uint64_t total);
    cUnpackResult Run();

  private:
    const cUnpackInput& mInput;
    uint64_t mTotal;
};
