#pragma once

#include <string_view>

// Whether image file data holds the whole of its picture. Image readers
// differ here: some refuse a cut-off file, others (JPEG, BMP, GIF) give a
// picture whose missing part is filled with grey or black and report
// success. This looks at the structure of those three formats:
//   JPEG: the segments and the compressed data reach the end-of-image mark;
//   BMP:  an uncompressed bitmap holds every row its header promises;
//   GIF:  every block of the first image is there, up to the trailer or
//         to a block boundary after that image.
// Data of any other format, or too damaged to tell, counts as complete:
// the reader has the last word.
bool ImageDataComplete(std::string_view data);
