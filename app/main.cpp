// Process entry: the program starts as its Windows entry point would.
#include "app/entry.h"

int main()
{
    return wWinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
}
