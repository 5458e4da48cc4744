// The CHM helper process (ChmHelperPool starts it; see ChmService.h).
#include "ChmService.h"

int main(int argc, char** argv) {
    return morvex::ChmHelperMain(argc, argv, morvex::ChmArchive::Checks::Validate);
}
