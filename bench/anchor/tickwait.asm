; A yardstick for the window's CPU: a small DOS program doing what the game
; does each frame at its floor. It waits for the BIOS tick by polling
; int 1Ah, copies a changed 320 x 200 frame to the VGA memory, toggles the
; PC speaker, and ends on Esc.
;
;   nasm -f bin -o tickwait.com tickwait.asm
        org 100h

        mov ax, 0013h           ; mode 13h
        int 10h
        mov ax, cs
        add ax, 1000h           ; the frame is drawn in the 64 KB above the program
        mov [frameseg], ax
        mov ah, 00h
        int 1Ah
        mov [lasttick], dx

frame:
        ; Draw: a diagonal pattern that moves one pixel a frame.
        mov es, [frameseg]
        xor di, di
        mov bl, [phase]
        mov dx, 200
.row:   mov cx, 320
        mov al, bl
.pix:   stosb
        inc al
        loop .pix
        inc bl
        dec dx
        jnz .row
        inc byte [phase]

        ; Wait for the next tick, polling the BIOS clock as the game does.
.wait:  mov ah, 00h
        int 1Ah
        cmp dx, [lasttick]
        je .wait
        mov [lasttick], dx

        ; Show the frame.
        push ds
        mov ds, [cs:frameseg]
        mov ax, 0A000h
        mov es, ax
        xor si, si
        xor di, di
        mov cx, 32000
        rep movsw
        pop ds

        ; The speaker's cone, flipped once a frame.
        in al, 61h
        xor al, 02h
        out 61h, al

        ; Esc ends it.
        mov ah, 01h
        int 16h
        jz frame
        mov ah, 00h
        int 16h
        cmp ah, 01h
        jne frame

        in al, 61h
        and al, 0FCh
        out 61h, al
        mov ax, 0003h
        int 10h
        mov ax, 4C00h
        int 21h

frameseg dw 0
lasttick dw 0
phase    db 0
