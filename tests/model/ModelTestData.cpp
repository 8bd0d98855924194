/*
 * Reads the shipped test program image as raw bytes into a zero-filled ProgramData, throwing
 * std::runtime_error when the file cannot be opened or holds fewer bytes.
 */
#include "ModelTestData.h"

#include <fstream>
#include <stdexcept>

ProgramData loadLectroFluteImage()
{
    ProgramData image {};
    std::ifstream in (KESTRO_TEST_DATA_DIR "/LectroFlute.prog_bin", std::ios::binary);
    if (! in.read (reinterpret_cast<char*> (image.data()), (std::streamsize) image.size()))
        throw std::runtime_error ("tests/data/LectroFlute.prog_bin is missing or short");
    return image;
}
