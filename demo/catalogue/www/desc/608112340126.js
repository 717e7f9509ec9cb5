var desc='<p>╥юи╧сФ╥Рц╠е╝од╪╬ узяТц╠╢СИэ ©иуш╣Ч</p><p><img src="{{base}}/img/0104_desc1.jpg" align="absmiddle"></p>';
