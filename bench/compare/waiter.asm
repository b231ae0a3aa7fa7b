; A DOS program that waits the way qx2's program does: text mode, a drawn screen with a title
; that scrolls along the top row, and a loop busy-polling the keyboard (int 16h) and the
; vertical retrace (port 3DAh) until a key is pressed. Assemble with: nasm -f bin -o WAITER.COM
        org 100h

COLUMNS equ 80
ROWS    equ 25

start:
        mov ax, 0003h           ; 80x25 colour text
        int 10h
        mov ah, 01h             ; no cursor
        mov cx, 2000h
        int 10h
        mov ax, 0B800h
        mov es, ax

        ; The screen: a bar on top, a framed window of shaded cells below.
        xor di, di
        mov ax, 1F20h           ; white on blue blanks: the menu bar
        mov cx, COLUMNS
        rep stosw
        mov cx, (ROWS - 1) * COLUMNS
        mov ax, 71B0h           ; light shade, blue on grey: the desktop
        rep stosw
        mov di, (2 * COLUMNS + 10) * 2
        mov bx, 20              ; a box 60 wide and 20 high
.box_row:
        push di
        mov cx, 60
        mov ax, 0720h
        rep stosw
        pop di
        add di, COLUMNS * 2
        dec bx
        jnz .box_row

        ; Menu names on the bar.
        mov si, menu_text
        mov di, 2 * 2
        mov ah, 1Fh
.menu:
        lodsb
        test al, al
        jz .menu_done
        stosw
        jmp .menu
.menu_done:

        mov dx, 03DAh
        xor bp, bp              ; the title's first character
        xor bx, bx              ; refreshes since the title moved
.wait:
        mov ah, 01h             ; a key waiting?
        int 16h
        jnz .key
.not_retrace:                   ; until a retrace begins
        in al, dx
        test al, 08h
        jnz .in_retrace
        mov ah, 01h
        int 16h
        jnz .key
        jmp .not_retrace
.in_retrace:                    ; until it ends
        in al, dx
        test al, 08h
        jnz .in_retrace
        inc bx
        cmp bx, 4               ; the title moves one character every fourth refresh
        jb .wait
        xor bx, bx
        call draw_title
        inc bp
        cmp bp, title_length
        jb .wait
        xor bp, bp
        jmp .wait

.key:
        xor ah, ah              ; take the key and leave
        int 16h
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h

; Draws 40 characters of the title, starting at its character BP, on the bar at column 38.
draw_title:
        push bx
        mov di, (38) * 2
        mov bx, bp
        mov cx, 40
        mov ah, 1Eh             ; yellow on blue
.char:
        mov al, [title + bx]
        stosw
        inc bx
        cmp bx, title_length
        jb .next
        xor bx, bx
.next:
        loop .char
        pop bx
        ret

menu_text db 'Info   Articles   Interviews   Viruses', 0
title   db 'A small program that waits for a key, as a reader of old magazines does ... '
title_length equ $ - title
