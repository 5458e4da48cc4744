// The CHM helper as chmlib alone would be: no checks before it reads a book.
// Only the tests start it, to show that what chmlib does with a hostile book
// ends in the helper and goes no further.
#include "ChmService.h"

int main(int argc, char** argv) {
    return morvex::ChmHelperMain(argc, argv, morvex::ChmArchive::Checks::TrustTheFile);
}
