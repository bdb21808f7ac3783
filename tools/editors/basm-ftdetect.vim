" basrt assembly sources
autocmd BufRead,BufNewFile *.basm setfiletype basm
