var desc='<p>¥ø ÷π§∂Õ¥Ú</p><p><img src="{{base}}/img/0117_desc1.gif"></p><p><img src="{{base}}/img/0117_desc2.png"></p>';
