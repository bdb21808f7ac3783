#include "engine/codes.h"

namespace bas {

const CodeInfo kOpcodes[kOpcodeLimit] = {
    /* 0*/ {"(group)", ""}, {"LET", "VE"}, {}, {"LETELEM", "*"}, {}, {}, {}, {},
    /* 8*/ {"OBJSTMT", "*"}, {}, {}, {"ENDPROC", ""}, {"LETPARAM", "*"}, {}, {"SETRESULT", "E"}, {},
    /*16*/ {}, {}, {}, {}, {}, {}, {}, {},
    /*24*/ {}, {}, {}, {}, {}, {"OBJELEMSTMT", "*"}, {}, {},
    /*32*/ {}, {}, {"LEAVE", ""}, {}, {}, {"RECSTMT", "*"}, {"LETRECELEM", "*"}, {},
    /*40*/ {"RECCOPY", "*"}, {"RECELEMCOPY", "*"}, {"LETLOCAL", "VE"},
};

const CodeInfo kSubOpcodes[kSubOpcodeLimit] = {
    /* 0*/ {"DIM", "*"}, {"SHOWMESSAGE", "E"}, {"PRINT", "Eb"}, {"CALL", "*"},
    /* 4*/ {"IF", "EJ"}, {"GOTO", "J"}, {"EXITPROC", ""}, {"FOR", "bVEEEJ"},
    /* 8*/ {"NEXT", "J"}, {}, {"COLOR", "*"}, {"LOCATE", "*"},
    /*12*/ {"CLS", ""}, {"SLEEP", "E"}, {"END", ""}, {"CALLLIST", "*"},
    /*16*/ {"EXITFOR", "J"}, {"GOSUB", "J"}, {"RETURN", ""}, {"LIBCALL", "*"},
    /*20*/ {"LIBCALLB", "*"}, {"SELECT", "bE"}, {"CASE", "*"}, {"ENDSELECT", ""},
    /*24*/ {"RANDOMIZE", "O"}, {"CONSOLETITLE", "E"}, {"SCREENCURSOR", "E"}, {"CHDIR", "E"},
    /*28*/ {"CHDRIVE", "E"}, {"MKDIR", "E"}, {"RMDIR", "E"}, {"KILL", "E"},
    /*32*/ {"RUNWAIT", "E"}, {"RUN", "E"}, {"RENAME", "EE"}, {"PCOPY", "EE"},
    /*36*/ {"SCREENPOKE", "EE"}, {"PLAYWAV", "EE"}, {"DOEVENTS", ""}, {},
    /*40*/ {}, {"MESSAGEBOX", "EEE"}, {"DROPMESSAGE", "EE"}, {"MEMCOPY", "EEE"},
    /*44*/ {"MESSAGEDLG", "EEEE"}, {"STOREA", "E"}, {"STOREB", "E"}, {"SENDMESSAGE", "EEEE"},
    /*48*/ {"POSTMESSAGE", "EEEE"}, {"PAGEPRINT", "EEb"}, {"PAGEPOKE", "EEE"}, {"OUTW", "EE"},
    /*52*/ {"CALLAT", "*"}, {"CALLLISTAT", "*"}, {"LPRINT", "Eb"}, {"LPRINTEND", ""},
    /*56*/ {"REDIM", "*"}, {"RESTORE", "d"}, {"SETENV", "E"}, {"STDOUT", "Eb"},
    /*60*/ {"DECIMALSEP", "E"}, {"EXTRACTRESOURCE", "EE"}, {"SETCOMMAND", "EE"}, {},
    /*64*/ {"SORTARRAY", "*"}, {"OUTB", "EE"}, {"ARRAYINIT", "bwL"}, {"SCREENCURSORS", "EE"},
    /*68*/ {"KEYMODE", "b"}, {"SOUND", "EE"}, {"FORGETLIB", "E"}, {"PLAYRESOURCE", "wE"},
    /*72*/ {"MEMFILL", "EEE"},
};

const CodeInfo kTokens[kTokenLimit] = {
    /* 0*/ {}, {"tokVar", "V"}, {"tokLit", "*"}, {"tokElem", "*"},
    /* 4*/ {}, {}, {"tokFunc", "*"}, {},
    /* 8*/ {"tokMember", "*"}, {}, {}, {"tokEnd", ""},
    /*12*/ {"tokParam", "*"}, {"tokCall", "*"}, {}, {"tokCallList", "*"},
    /*16*/ {}, {"tokExtCall", "*"}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    /*27*/ {"tokCallAt", "*"}, {"tokCallListAt", "*"}, {"tokElemMember", "*"},
    /*30*/ {}, {}, {}, {}, {}, {}, {},
    /*37*/ {"tokField", "*"}, {"tokElemField", "*"}, {"tokRecSize", "*"},
    /*40*/ {"tokRecAddr", "w"}, {"tokElemAddr", "wS"}, {"tokLocal", "V"},
    /*43*/ {}, {}, {}, {}, {}, {}, {},
    /*50*/ {"tokAnd", ""}, {"tokOr", ""}, {"tokXor", ""}, {"tokNot", ""},
    /*54*/ {"tokAdd", ""}, {"tokSub", ""}, {"tokMul", ""}, {"tokDiv", ""},
    /*58*/ {"tokPow", ""}, {"tokMod", ""}, {"tokEq", ""}, {"tokNe", ""},
    /*62*/ {"tokGt", ""}, {"tokLt", ""}, {"tokGe", ""}, {"tokLe", ""},
    /*66*/ {}, {}, {}, {},
    /*70*/ {"tokShl", ""}, {"tokShr", ""}, {"tokModInv", ""}, {"tokNeg", ""},
    /*74*/ {"tokIntDiv", ""}, {"tokCharAt", ""},
};

const CodeInfo kFunctions[kFunctionLimit] = {
    /*  0*/ {"VAL", "E"}, {"STR", "E"}, {"LEFT", "EE"}, {"RIGHT", "EE"},
    /*  4*/ {"MID", "EEE"}, {"CHR", "E"}, {"ASC", "E"}, {"INKEY", ""},
    /*  8*/ {"CMDARGCOUNT", ""}, {"CMDARG", "E"}, {"NUMARGCOUNT", ""}, {"STRARGCOUNT", ""},
    /* 12*/ {"NUMARG", "E"}, {"STRARG", "E"}, {"LEN", "E"}, {"UCASE", "E"},
    /* 16*/ {"LCASE", "E"}, {"LTRIM", "E"}, {"RTRIM", "E"}, {"INSTR", "EEE"},
    /* 20*/ {"MOUSEX", ""}, {"MOUSEY", ""}, {"FILEEXISTS", "E"}, {"DIREXISTS", "E"},
    /* 24*/ {"ABS", "E"}, {"COS", "E"}, {"SIN", "E"}, {"TAN", "E"},
    /* 28*/ {"ATN", "E"}, {"SQR", "E"}, {"EXP", "E"}, {"LOG", "E"},
    /* 32*/ {"INT", "E"}, {"STRING", "EE"}, {"SPACE", "E"}, {"LINEINPUT", ""},
    /* 36*/ {"RND", "O"}, {"TIMER", ""}, {"SCREENWIDTH", ""}, {"SCREENHEIGHT", ""},
    /* 40*/ {"CURRENTCURSOR", ""}, {"CURDIR", ""}, {"HEX", "E"}, {"POS", "E"},
    /* 44*/ {"CSRLIN", ""}, {"SCREENPEEK", "E"}, {"CALLARGNUM", "E"}, {"CALLARGSTR", "E"},
    /* 48*/ {"MSGBOXRESULT", "EEE"}, {"DLGRESULT", "EEEE"}, {"STDINHANDLE", ""}, {"HOLDA", ""},
    /* 52*/ {"HOLDB", ""}, {"ISCONSOLE", ""}, {"LBOUND", "*"}, {"UBOUND", "*"},
    /* 56*/ {"DATE", ""}, {"TIME", ""}, {"CONSOLECOLS", ""}, {"CONSOLEROWS", ""},
    /* 60*/ {"PAGEPEEK", "EE"}, {}, {}, {"DELETE", "EEE"},
    /* 64*/ {"INSERT", "EEE"}, {"OVERWRITE", "EEE"}, {"SGN", "E"}, {"HALFUP", "E"},
    /* 68*/ {"STDOUTHANDLE", ""}, {"READDATA", ""}, {"STARTPROCESS", "EE"}, {"INTPART", "E"},
    /* 72*/ {"FRAC", "E"}, {"BIN", "E"}, {"BASECONVERT", "EEE"}, {"ENVIRON", "E"},
    /* 76*/ {"FINDFIRST", "EE"}, {"FINDNEXT", ""}, {"FOUNDNAME", ""}, {"FOUNDTIME", ""},
    /* 80*/ {"FOUNDSIZE", ""}, {"FOUNDATTR", ""}, {"FOUNDSHORTNAME", ""}, {"FOUNDDATE", ""},
    /* 84*/ {"FOUNDSTAMP", ""}, {"ASIN", "E"}, {"ACOS", "E"}, {"STDINREAD", "E"},
    /* 88*/ {"IFELSE", "EEE"}, {"RGB", "EEE"}, {"RESOURCEOFFSET", "E"}, {"RESOURCETOTAL", ""},
    /* 92*/ {"FIXEDLEN", "w"}, {"VARPTR", "*"}, {"PEEKSTR", "E"}, {"NTHFIELD", "EEE"},
    /* 96*/ {"NUM", "E"}, {"INPWORD", "E"}, {"STRCOUNT", "EE"}, {"INP", "E"},
    /*100*/ {"STRREPLACE", "EEE"}, {"FORMATNUM", "EEEE"}, {"REVERSE", "E"}, {"LASTINSTR", "EEE"},
    /*104*/ {"FORMAT", "EL"}, {"CURSORHANDLE", "E"}, {"CALLBACK", "Pb"}, {"VARTYPE", "*"},
    /*108*/ {"LIBHANDLE", "E"}, {"CEIL", "E"}, {"FLOOR", "E"}, {"MEMCMP", "EEE"},
    /*112*/ {"FNRESULT", "b"}, {"MOUSESCREENX", ""}, {"MOUSESCREENY", ""}, {"CONSOLECELL", "EEE"},
};

namespace {
template <size_t N>
int findName(const CodeInfo (&table)[N], std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (table[i].name && name == table[i].name) return static_cast<int>(i);
  return -1;
}
}  // namespace

int opcodeByName(std::string_view n) { return n == "(group)" ? -1 : findName(kOpcodes, n); }
int subOpcodeByName(std::string_view n) { return findName(kSubOpcodes, n); }
int tokenByName(std::string_view n) { return findName(kTokens, n); }
int functionByName(std::string_view n) { return findName(kFunctions, n); }

int typeByName(std::string_view name) {
  for (int i = 0; i < 10; ++i)
    if (name == kTypeNames[i]) return i;
  return -1;
}

}  // namespace bas
