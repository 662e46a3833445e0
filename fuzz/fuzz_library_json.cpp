// The knowledge library file: read, written in its fixed form, read again.
#include "FuzzCheck.h"

#include "knowledge/KnowledgeLibraryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto library = KnowledgeLibraryFile::decode(fuzzBytes(data, size));
    if (!library) return 0;
    // The input may be laid out in many ways, so its own bytes are not compared. The first writing
    // sets the form that the second has to match.
    const auto written = KnowledgeLibraryFile::encode(*library);
    if (!written) return 0; // a number JSON cannot hold
    const auto reread = KnowledgeLibraryFile::decode(*written);
    fuzzCheck(reread.has_value(), "a written library reads back");
    const auto rewritten = KnowledgeLibraryFile::encode(*reread);
    fuzzCheck(rewritten && *rewritten == *written, "the same library always gives the same bytes");
    // Equal bytes alone would not show an item lost in the first writing, as the second would lack
    // it too; these counts are taken against the library first read.
    fuzzCheck(reread->documents.size() == library->documents.size() &&
                  reread->chunks.size() == library->chunks.size() &&
                  reread->overrides.size() == library->overrides.size(),
              "a written library keeps every item");
    return 0;
}
