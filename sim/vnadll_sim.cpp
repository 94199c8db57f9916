// A stand-in for vnadll.so, the library the Brix USB interface library needs beside it in the
// program folder. The program never calls it: its presence alone counts (the Brix hardware is
// offered when it is there, and the stand-in tervna.so does not load without it).
