#pragma once
// The game catalogue: which games have files in the state directory, and
// keeping that list in step with the directory while the program runs. Its
// three parts stand apart; this header is for the code that uses all three.

#include "sstates/cataloguediff.h"
#include "sstates/cataloguelisting.h"
#include "sstates/cataloguewatch.h"
