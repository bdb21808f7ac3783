" Vim syntax file for the assembly language of basrt program images (.basm).
" Install: copy to ~/.vim/syntax/basm.vim and basm-ftdetect.vim to
" ~/.vim/ftdetect/basm.vim (the Debian package puts both in vimfiles).
if exists("b:current_syntax")
  finish
endif
syn case match

syn match   basmComment     ";.*$" contains=basmExpect
syn match   basmExpect      ";[>!].*$" contained
syn match   basmDirective   "^\s*\zs\.\(proc\|endproc\|resource\|data\|enddata\|main\|text\|expr\)\>"
syn match   basmDirective   "\s\zs\.\(text\|expr\)\>"
syn match   basmLabelDef    "^\s*\zs[A-Za-z_][A-Za-z0-9_.]*:\ze\(\s\|$\)"
syn match   basmLabelRef    "[>@%][A-Za-z_][A-Za-z0-9_.]*"
syn match   basmRaw         "\<\(b\|w\|d\|f32\|f64\):-\?[0-9.eE+-]\+\>"
syn match   basmRaw         "\<x:[0-9A-Fa-f]*\>"
syn match   basmVarRef      "\<\(str\|byte\|short\|int\|word\|long\|single\|double\|fix\|variant\|t[0-9]\+\):-\?[0-9]\+\>"
syn match   basmNumber      "\<-\?\(0x[0-9A-Fa-f]\+\|[0-9]\+\(\.[0-9]*\)\?\([eE][-+]\?[0-9]\+\)\?\)\(:\(u8\|i16\|i32\|u16\|long\|f32\|f64\)\)\?\>"
syn match   basmEscape      "\\\([nrt0\\"]\|x[0-9A-Fa-f]\{2}\)" contained
syn region  basmString      start=+"+ skip=+\\\\\|\\"+ end=+"+ contains=basmEscape oneline
syn match   basmStatement   "\<[A-Z][A-Z0-9_]*\>"
syn match   basmToken       "\<tok[A-Z][A-Za-z]*\>"
syn keyword basmToken       var local elem param none
syn keyword basmOperator    mod and or xor not neg shl shr modinv charat
syn match   basmBrace       "[{}\[\]]"

hi def link basmComment   Comment
hi def link basmExpect    SpecialComment
hi def link basmDirective PreProc
hi def link basmLabelDef  Label
hi def link basmLabelRef  Identifier
hi def link basmRaw       Constant
hi def link basmVarRef    Type
hi def link basmNumber    Number
hi def link basmString    String
hi def link basmEscape    SpecialChar
hi def link basmStatement Statement
hi def link basmToken     Keyword
hi def link basmOperator  Operator
hi def link basmBrace     Delimiter

let b:current_syntax = "basm"
