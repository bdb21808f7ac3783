# Copies a 100 MiB file through two open files, in pieces of 61440 bytes,
# and prints the size of the copy.
with open("source.bin", "rb", buffering=0) as src, open("copy.bin", "wb", buffering=0) as dst:
    while True:
        piece = src.read(61440)
        if not piece:
            break
        dst.write(piece)
    print(dst.tell())
